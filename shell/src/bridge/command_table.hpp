#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/shape.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace orv::bridge {

// Immediate commands answer on the main thread before dispatch returns. Every
// other kind is a lane of its own, so that work of one kind never waits behind
// work of another: window work runs on the main loop at its next turn;
// transfers and updates each have a bounded pool of workers; keyring calls
// and the state record each have one worker, taking calls one at a time in
// the order they were made, so a write is never overtaken by a later write or
// read of the same kind.
enum class CommandKind { immediate, window, transfer, update, credential, record };

// The window a call came from, known from the content manager it arrived on.
struct Caller {
    std::string window_label;
};

using Handler = std::function<Result<Json>(const Args&, const Caller&)>;
using Reply = std::function<void(Result<Json>)>;
// Runs the job off the main thread as its kind asks and hands its result to
// the reply on the main thread. Injected so the table itself needs no event loop.
using AsyncExecutor = std::function<void(CommandKind kind, std::function<Result<Json>()> job, Reply reply)>;

struct Command {
    std::string name;
    std::vector<Param> params;
    // What the handler answers, declared where it is registered so the
    // contract table can be checked against the page's rules.
    Shape answer;
    CommandKind kind;
    Handler handler;
};

// An event the shell itself sends to pages, with the shape of its payload.
struct EventDeclaration {
    std::string name;
    Shape payload;
};

class CommandTable {
  public:
    // A second registration under one name is a program fault: two concerns
    // claiming one command would silently shadow each other.
    void add(Command command);
    // Declared by the concern that emits it, under the same rule: one name, one owner.
    void add_event(EventDeclaration event);

    [[nodiscard]] const Command* find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> names() const;
    [[nodiscard]] const std::map<std::string, EventDeclaration, std::less<>>& events() const { return m_events; }

    // Resolves the name exactly and checks the arguments before any work; a
    // failure there is the bridge's own error and never reaches a handler.
    [[nodiscard]] Result<std::pair<const Command*, Args>> resolve(const Invocation& invocation) const;

    void dispatch(const Invocation& invocation, const Caller& caller, const AsyncExecutor& run_async,
                  const Reply& reply) const;

  private:
    std::map<std::string, Command, std::less<>> m_commands;
    std::map<std::string, EventDeclaration, std::less<>> m_events;
};

// Every command's name, kind, arguments and answer, and every event's
// payload, each sorted by name: the contract the page's side of the bridge is
// checked against.
Json describe(const CommandTable& table);

}  // namespace orv::bridge
