/*
 * Checks how `decode_args` turns a command's JSON arguments into typed ones and how
 * `parse_invocation` reads a message. The decoding tests share one parameter list and one call
 * that satisfies it. The refusal test damages that call one key at a time, so each error can be
 * traced to that key, and compares the error text whole.
 */
#include <gtest/gtest.h>

#include "bridge/arguments.hpp"

namespace {

using orv::Json;
using orv::bridge::ArgType;
using orv::bridge::decode_args;
using orv::bridge::Param;
using orv::bridge::parse_invocation;

// `build` nests a parameter list of its own, which is why its errors name the argument
// `build.url`.
const std::vector<Param> params = {
    {"key", ArgType::text},
    {"flag", ArgType::boolean},
    {"count", ArgType::integer},
    {"payload", ArgType::byte_array},
    {"thumb", ArgType::nullable_text},
    {"build", ArgType::object, {{"url", ArgType::text}}},
};

// Returns a fresh object each time, so a case may change its copy. The payload holds 0 and 255,
// the two ends of the byte range, and the negative count shows that the sign survives.
Json valid() {
    return Json{{"key", "k"},          {"flag", true},     {"count", -3},
                {"payload", {0, 255}}, {"thumb", nullptr}, {"build", {{"url", "u"}}}};
}

TEST(DecodeArgs, ReadsEveryTypeBack) {
    auto args = decode_args("cmd", valid(), params);
    ASSERT_TRUE(args.ok()) << args.error().message;
    EXPECT_EQ(args->text("key"), "k");
    EXPECT_TRUE(args->boolean("flag"));
    EXPECT_EQ(args->integer("count"), -3);
    EXPECT_EQ(args->bytes("payload"), (std::vector<std::uint8_t>{0, 255}));
    EXPECT_FALSE(args->nullable_text("thumb").has_value());
    EXPECT_EQ(args->object("build").text("url"), "u");
}

TEST(DecodeArgs, RefusesMissingAndWronglyTypedArguments) {
    struct Case {
        std::string key;
        Json value;  // null stands for "remove the key"
        std::string error;
    };
    // The whole-number cases fail for different reasons: 1.5 has a fraction, and
    // 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit integer. In a payload even 1.0 is
    // refused, as a float.
    const std::vector<Case> cases = {
        {"key", nullptr, "invalid call to cmd: missing argument key"},
        {"key", 5, "invalid call to cmd: argument key must be text"},
        {"flag", "true", "invalid call to cmd: argument flag must be a boolean"},
        {"count", 1.5, "invalid call to cmd: argument count must be a whole number"},
        {"count", 18446744073709551615ULL, "invalid call to cmd: argument count must be a whole number"},
        {"payload", {1, 256}, "invalid call to cmd: argument payload must be an array of byte values 0-255"},
        {"payload", {-1}, "invalid call to cmd: argument payload must be an array of byte values 0-255"},
        {"payload", {1.0}, "invalid call to cmd: argument payload must be an array of byte values 0-255"},
        {"payload", "abc", "invalid call to cmd: argument payload must be an array of byte values 0-255"},
        {"thumb", 1, "invalid call to cmd: argument thumb must be text or null"},
        // The page's rules send null for nothing, so a key left out is a page out of step.
        {"thumb", nullptr, "invalid call to cmd: missing argument thumb"},
        {"build", Json{{"url", 1}}, "invalid call to cmd: argument build.url must be text"},
        {"build", Json::object(), "invalid call to cmd: missing argument build.url"},
    };
    for (const auto& c : cases) {
        Json args = valid();
        if (c.value.is_null()) {
            args.erase(c.key);
        } else {
            args[c.key] = c.value;
        }
        const auto decoded = decode_args("cmd", args, params);
        ASSERT_FALSE(decoded.ok()) << c.key << " " << c.value;
        EXPECT_EQ(decoded.error().message, c.error);
    }
}

TEST(ParseInvocation, AcceptsOnlyAnObjectWithATextCommand) {
    const auto ok = parse_invocation(R"({"command":"blob_list"})");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->command, "blob_list");
    // The message named no `args`, and the result still holds an object, so a command without
    // arguments can leave them out.
    EXPECT_TRUE(ok->args.is_object());

    // Covers text that is not JSON, JSON that is not an object, a command that is not text, and
    // `args` given as an array.
    for (const std::string bad : {"", "[]", "{", R"({"command":1})", R"({"command":"x","args":[1]})", "null"}) {
        const auto parsed = parse_invocation(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_TRUE(parsed.error().message.starts_with("invalid bridge message: ")) << parsed.error().message;
    }
}

}  // namespace
