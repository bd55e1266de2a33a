// Feeds arbitrary bridge messages through the same decoding a page's call
// takes, and reads back every argument that passed: nothing may throw, crash
// or read out of bounds whatever the page sends.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/command_table.hpp"

namespace {

using namespace orv::bridge;

// The nested fields of the download request, and the only place here where nullable text and
// integers are declared.
const std::vector<Param>& request_fields() {
    static const std::vector<Param> fields = {
        {"key", ArgType::text},
        {"url", ArgType::text},
        {"thumbnailUrl", ArgType::nullable_text},
        {"totalBytes", ArgType::integer},
        {"checksumSha256", ArgType::text},
    };
    return fields;
}

// Reads each declared parameter through the accessor for its type and discards the value, since
// only the reading is under test. It relies on the arguments having passed decoding against the
// same list.
void read_back(const Args& args, const std::vector<Param>& params) {
    for (const auto& param : params) {
        switch (param.type) {
            case ArgType::text:
                (void)args.text(param.name);
                break;
            case ArgType::nullable_text:
                (void)args.nullable_text(param.name);
                break;
            case ArgType::boolean:
                (void)args.boolean(param.name);
                break;
            case ArgType::integer:
                (void)args.integer(param.name);
                break;
            case ArgType::byte_array:
                (void)args.bytes(param.name);
                break;
            case ArgType::object:
                // Descends with the object's own field list, so nested values are read as well.
                read_back(args.object(param.name), param.fields);
                break;
        }
    }
}

// Builds a small table whose commands together declare all six argument types, plus one command
// without parameters.
CommandTable make_table() {
    CommandTable table;
    const auto add = [&table](std::string name, std::vector<Param> params) {
        // The list itself is moved into the table entry, so the handler needs its own copy to know
        // what to read back.
        auto copy = params;
        table.add({std::move(name), std::move(params), orv::bridge::shape::nothing(), CommandKind::immediate,
                   [copy](const Args& args, const Caller&) -> orv::Result<orv::Json> {
                       read_back(args, copy);
                       return orv::Json();
                   }});
    };
    add("sha256_hex", {{"payload", ArgType::byte_array}});
    add("secret_set", {{"key", ArgType::text}, {"value", ArgType::text}});
    add("stage_set_fullscreen", {{"fullscreen", ArgType::boolean}});
    add("download_artifact", {{"request", ArgType::object, request_fields()}});
    add("blob_list", {});
    return table;
}

}  // namespace

// libFuzzer calls the entry point by this name.
extern "C" int LLVMFuzzerTestOneInput(  // NOLINT(readability-identifier-naming)
    const std::uint8_t* data, std::size_t size) {
    // Built on the first input and reused for the rest, so the fuzzer's time goes to decoding.
    static const CommandTable table = make_table();
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const auto invocation = parse_invocation(message);
    // A message that does not parse is an expected outcome, not a finding.
    if (!invocation) return 0;
    // Runs the job and replies on the spot, so a crash inside it belongs to the current input and
    // the message bytes are still valid while it runs.
    const AsyncExecutor run_async = [](orv::bridge::CommandKind /*kind*/,
                                       const std::function<orv::Result<orv::Json>()>& job,
                                       const Reply& reply) { reply(job()); };
    table.dispatch(*invocation, Caller{"main"}, run_async, [](const orv::Result<orv::Json>&) {});
    return 0;
}
