#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.hpp"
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
    CommandKind kind;
    Handler handler;
};

class CommandTable {
  public:
    // A second registration under one name is a program fault: two concerns
    // claiming one command would silently shadow each other.
    void add(Command command);

    [[nodiscard]] const Command* find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> names() const;

    // Resolves the name exactly and checks the arguments before any work; a
    // failure there is the bridge's own error and never reaches a handler.
    [[nodiscard]] Result<std::pair<const Command*, Args>> resolve(const Invocation& invocation) const;

    void dispatch(const Invocation& invocation, const Caller& caller, const AsyncExecutor& run_async,
                  const Reply& reply) const;

  private:
    std::map<std::string, Command, std::less<>> m_commands;
};

// Every command's name, kind and parameters, sorted by name: the contract the
// page's side of the bridge is checked against.
Json describe(const CommandTable& table);

// The answer of a command whose concern has not landed in this build.
Handler not_available(std::string command);

}  // namespace orv::bridge
