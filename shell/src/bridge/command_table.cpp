#include "bridge/command_table.hpp"

#include <stdexcept>

namespace orv::bridge {

void CommandTable::add(Command command) {
    const std::string name = command.name;
    if (!m_commands.emplace(name, std::move(command)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

const Command* CommandTable::find(std::string_view name) const {
    const auto found = m_commands.find(name);
    return found == m_commands.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> names;
    for (const auto& [name, command] : m_commands) names.push_back(name);
    return names;
}

Result<std::pair<const Command*, Args>> CommandTable::resolve(const Invocation& invocation) const {
    const Command* command = find(invocation.command);
    if (command == nullptr) return fail("unknown command: " + invocation.command);
    auto args = decode_args(command->name, invocation.args, command->params);
    if (!args) return args.error();
    return std::pair<const Command*, Args>{command, std::move(args).value()};
}

void CommandTable::dispatch(const Invocation& invocation, const Caller& caller, const AsyncExecutor& run_async,
                            const Reply& reply) const {
    auto resolved = resolve(invocation);
    if (!resolved) {
        reply(resolved.error());
        return;
    }
    auto [command, args] = std::move(resolved).value();
    if (command->kind == CommandKind::immediate) {
        reply(command->handler(args, caller));
        return;
    }
    run_async(
        command->kind, [handler = command->handler, args = std::move(args), caller] { return handler(args, caller); },
        reply);
}

namespace {

std::string_view type_word(ArgType type) {
    switch (type) {
        case ArgType::text:
            return "text";
        case ArgType::nullable_text:
            return "nullable_text";
        case ArgType::boolean:
            return "boolean";
        case ArgType::integer:
            return "integer";
        case ArgType::byte_array:
            return "byte_array";
        case ArgType::object:
            return "object";
    }
    return "unknown";
}

std::string_view kind_word(CommandKind kind) {
    switch (kind) {
        case CommandKind::immediate:
            return "immediate";
        case CommandKind::window:
            return "window";
        case CommandKind::transfer:
            return "transfer";
        case CommandKind::update:
            return "update";
        case CommandKind::credential:
            return "credential";
        case CommandKind::record:
            return "record";
    }
    return "unknown";
}

Json describe_params(const std::vector<Param>& params) {
    Json described = Json::array();
    for (const auto& param : params) {
        Json entry = {{"name", param.name},
                      {"type", type_word(param.type)},
                      // Only a nullable text may be left out: it then reads as null.
                      {"optional", param.type == ArgType::nullable_text}};
        if (param.type == ArgType::object) entry["fields"] = describe_params(param.fields);
        described.push_back(std::move(entry));
    }
    return described;
}

}  // namespace

Json describe(const CommandTable& table) {
    Json described = Json::array();
    for (const auto& name : table.names()) {
        const Command& command = *table.find(name);
        described.push_back({{"name", command.name},
                             {"kind", kind_word(command.kind)},
                             {"arguments", describe_params(command.params)}});
    }
    return described;
}

Handler not_available(std::string command) {
    return [command = std::move(command)](const Args&, const Caller&) -> Result<Json> {
        return fail(command + " is not available in this build");
    };
}

}  // namespace orv::bridge
