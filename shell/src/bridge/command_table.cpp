/*
 * Holds the registered commands and events, takes a call from its name to its handler, and
 * describes the whole registry as JSON. A call is resolved first, which finds the command and
 * decodes its arguments; dispatch then either runs the handler on the spot or passes a job to the
 * injected executor. A call that does not resolve is answered with its error at once, whatever the
 * command's kind.
 */
#include "bridge/command_table.hpp"

#include <stdexcept>

namespace orv::bridge {

void CommandTable::add(Command command) {
    // Copied before the move, because both the key and the error text need the name after the
    // command has been handed over.
    const std::string name = command.name;
    if (!m_commands.emplace(name, std::move(command)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

void CommandTable::add_event(EventDeclaration event) {
    const std::string name = event.name;
    if (!m_events.emplace(name, std::move(event)).second) {
        throw std::logic_error("event declared twice: " + name);
    }
}

// The pointer leads into the map, whose entries stay where they are when others are added, so
// later registrations leave it valid.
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
    // The job takes its own handler, arguments and caller, because it may run after dispatch has
    // returned and the invocation is gone.
    run_async(
        command->kind, [handler = command->handler, args = std::move(args), caller] { return handler(args, caller); },
        reply);
}

namespace {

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

// Nested fields recurse, so an object's shape mirrors its parameter tree. A byte array is
// described as an array of integers; the 0-255 limit is enforced in decode_args and does not show
// here.
Shape shape_of(const Param& param) {
    switch (param.type) {
        case ArgType::text:
            return shape::text();
        case ArgType::nullable_text:
            return shape::or_null(shape::text());
        case ArgType::boolean:
            return shape::boolean();
        case ArgType::integer:
            return shape::integer();
        case ArgType::byte_array:
            return shape::array_of(shape::integer());
        case ArgType::object: {
            std::vector<ShapeField> fields;
            for (const auto& field : param.fields) fields.push_back({field.name, shape_of(field)});
            return shape::object(std::move(fields));
        }
    }
    return shape::nothing();
}

// A list rather than an object, so the arguments keep the order in which they were declared.
Json describe_arguments(const std::vector<Param>& params) {
    Json described = Json::array();
    for (const auto& param : params) {
        Json entry = describe(shape_of(param));
        entry["name"] = param.name;
        described.push_back(std::move(entry));
    }
    return described;
}

}  // namespace

Json describe(const CommandTable& table) {
    Json commands = Json::array();
    for (const auto& name : table.names()) {
        // The name has just come from the same table, so find cannot give null here.
        const Command& command = *table.find(name);
        commands.push_back({{"name", command.name},
                            {"kind", kind_word(command.kind)},
                            {"arguments", describe_arguments(command.params)},
                            {"answer", describe(command.answer)}});
    }
    Json events = Json::array();
    for (const auto& [name, event] : table.events()) {
        events.push_back({{"name", name}, {"payload", describe(event.payload)}});
    }
    return {{"commands", std::move(commands)}, {"events", std::move(events)}};
}

}  // namespace orv::bridge
