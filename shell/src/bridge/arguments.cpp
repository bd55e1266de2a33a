/*
 * Turns a bridge message into a command name and arguments whose presence and types have been
 * checked. Parsing settles only the envelope; decode_args then walks the declared parameters
 * through check, which recurses into nested objects and stops at the first mismatch. The Args
 * getters convert without looking at types again, so they rely on that pass having come first.
 */
#include "bridge/arguments.hpp"

namespace orv::bridge {
namespace {

// The words complete the sentence "argument x must be ..." in check's error text.
std::string describe(ArgType type) {
    switch (type) {
        case ArgType::text:
            return "text";
        case ArgType::nullable_text:
            return "text or null";
        case ArgType::boolean:
            return "a boolean";
        case ArgType::integer:
            return "a whole number";
        case ArgType::byte_array:
            return "an array of byte values 0-255";
        case ArgType::object:
            return "an object";
    }
    return "a value";
}

// Goes by how the number is stored, not its value: 2 passes, while 2.0 is held as a float and is
// refused.
bool is_whole_number(const Json& value) {
    return value.is_number_integer();
}

// The library keeps unsigned and signed integers as separate types, so each is compared in its
// own: 255 passes, while 256 and -1 are refused.
bool is_byte(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 255;
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        return n >= 0 && n <= 255;
    }
    return false;
}

bool matches(const Json& value, ArgType type) {
    switch (type) {
        case ArgType::text:
            return value.is_string();
        case ArgType::nullable_text:
            return value.is_string() || value.is_null();
        case ArgType::boolean:
            return value.is_boolean();
        case ArgType::integer:
            // An unsigned value above the signed range would wrap when read back.
            if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= INT64_MAX;
            return is_whole_number(value);
        case ArgType::byte_array:
            if (!value.is_array()) return false;
            for (const auto& element : value) {
                if (!is_byte(element)) return false;
            }
            return true;
        case ArgType::object:
            return value.is_object();
    }
    return false;
}

// Arguments that no parameter declares are let through unmentioned. The prefix grows with each
// level, so a bad field b inside an object a is reported as a.b.
Status check(std::string_view command, const Json& object, const std::vector<Param>& params,
             const std::string& prefix) {
    for (const auto& param : params) {
        const std::string path = prefix + param.name;
        const auto found = object.find(param.name);
        // A nullable parameter must be present too: null counts as a value, a missing key does
        // not.
        if (found == object.end()) {
            return fail("invalid call to " + std::string(command) + ": missing argument " + path);
        }
        if (!matches(*found, param.type)) {
            return fail("invalid call to " + std::string(command) + ": argument " + path + " must be " +
                        describe(param.type));
        }
        if (param.type == ArgType::object) {
            if (auto nested = check(command, *found, param.fields, path + "."); !nested) return nested;
        }
    }
    return {};
}

}  // namespace

std::string Args::text(std::string_view name) const {
    return m_object.at(std::string(name)).get<std::string>();
}

// Looks the key up with find rather than at, so an absent key reads as null instead of throwing.
std::optional<std::string> Args::nullable_text(std::string_view name) const {
    const auto found = m_object.find(std::string(name));
    if (found == m_object.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

bool Args::boolean(std::string_view name) const {
    return m_object.at(std::string(name)).get<bool>();
}

std::int64_t Args::integer(std::string_view name) const {
    return m_object.at(std::string(name)).get<std::int64_t>();
}

// The cast keeps only the low eight bits, so 256 would turn into 0; the range check in is_byte has
// to run before this.
std::vector<std::uint8_t> Args::bytes(std::string_view name) const {
    const auto& array = m_object.at(std::string(name));
    std::vector<std::uint8_t> out;
    out.reserve(array.size());
    for (const auto& element : array) out.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>()));
    return out;
}

// The nested object is copied, so the result may outlive the Args it came from.
Args Args::object(std::string_view name) const {
    return Args(m_object.at(std::string(name)));
}

// With exceptions off, malformed text gives a discarded value, which invocation_of reports as not
// JSON.
Result<Invocation> parse_invocation(std::string_view message) {
    return invocation_of(Json::parse(message, nullptr, /*allow_exceptions=*/false));
}

Result<Invocation> invocation_of(Json message) {
    if (message.is_discarded()) return fail("invalid bridge message: not JSON");
    if (!message.is_object()) return fail("invalid bridge message: not an object");
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string()) {
        return fail("invalid bridge message: the command name must be text");
    }
    // Missing or null args become an empty object, so a command without parameters can be called
    // by name alone.
    Json args = Json::object();
    if (const auto found = message.find("args"); found != message.end() && !found->is_null()) {
        if (!found->is_object()) return fail("invalid bridge message: the arguments must be an object");
        // Only the value under "args" is moved out; the message keeps its entries, so the command
        // iterator is still good below.
        args = std::move(*found);
    }
    return Invocation{command->get<std::string>(), std::move(args)};
}

Result<Args> decode_args(std::string_view command, const Json& args, const std::vector<Param>& params) {
    // Without this, an array or a number would pass for a command that declares no parameters,
    // since check would have nothing to look up.
    if (!args.is_object()) return fail("invalid call to " + std::string(command) + ": the arguments must be an object");
    if (auto checked = check(command, args, params, ""); !checked) return checked.error();
    return Args(args);
}

}  // namespace orv::bridge
