/*
 * Checks how `CommandTable` routes calls: which run inline, which go to the executor, and which
 * are refused before a handler. `table_with` registers commands whose handlers count their runs in
 * a `Recorder`, and `call` dispatches one with an executor and a reply that write to the same
 * recorder. The executor runs its job at once, so a test can read the results as soon as `call`
 * returns.
 */
#include <gtest/gtest.h>

#include "bridge/command_table.hpp"

namespace {

using orv::Json;
using orv::Result;
using namespace orv::bridge;

// `async_jobs` and `kinds` change just in the executor, so an inline call leaves them untouched,
// while replies from either route land in `replies`.
struct Recorder {
    int handler_calls = 0;
    int async_jobs = 0;
    std::vector<CommandKind> kinds;
    std::vector<Result<Json>> replies;
};

// The handlers keep a reference to the recorder, so it must outlive the returned table.
CommandTable table_with(Recorder& recorder) {
    CommandTable table;
    table.add({"echo",
               {{"key", ArgType::text}},
               shape::object({{"key", shape::text()}, {"from", shape::text()}}),
               CommandKind::immediate,
               [&recorder](const Args& args, const Caller& caller) -> Result<Json> {
                   ++recorder.handler_calls;
                   return Json{{"key", args.text("key")}, {"from", caller.window_label}};
               }});
    table.add(
        {"later", {}, shape::integer(), CommandKind::transfer, [&recorder](const Args&, const Caller&) -> Result<Json> {
             ++recorder.handler_calls;
             return Json(42);
         }});
    table.add(
        {"in_turn", {}, shape::integer(), CommandKind::record, [&recorder](const Args&, const Caller&) -> Result<Json> {
             ++recorder.handler_calls;
             return Json(7);
         }});
    return table;
}

// The caller is always the `stage` window, which `echo` returns under `from`.
void call(const CommandTable& table, Recorder& recorder, const std::string& command, Json args) {
    const AsyncExecutor run_async = [&recorder](CommandKind kind, const std::function<Result<Json>()>& job,
                                                const Reply& reply) {
        ++recorder.async_jobs;
        recorder.kinds.push_back(kind);
        // Running the job inside the executor makes replies arrive in call order, which the
        // asynchronous test relies on.
        reply(job());
    };
    table.dispatch(Invocation{command, std::move(args)}, Caller{"stage"}, run_async,
                   [&recorder](Result<Json> outcome) { recorder.replies.push_back(std::move(outcome)); });
}

TEST(CommandTable, ImmediateCommandsAnswerInlineWithTheirCaller) {
    Recorder recorder;
    const auto table = table_with(recorder);
    call(table, recorder, "echo", Json{{"key", "k"}});
    ASSERT_EQ(recorder.replies.size(), 1U);
    EXPECT_EQ(*recorder.replies[0], (Json{{"key", "k"}, {"from", "stage"}}));
    EXPECT_EQ(recorder.async_jobs, 0);
}

TEST(CommandTable, AsynchronousCommandsGoThroughTheExecutor) {
    Recorder recorder;
    const auto table = table_with(recorder);
    call(table, recorder, "later", Json::object());
    call(table, recorder, "in_turn", Json::object());
    EXPECT_EQ(recorder.async_jobs, 2);
    // `later` is a transfer and `in_turn` a record, so this shows that the executor gets each
    // command's own kind.
    EXPECT_EQ(recorder.kinds, (std::vector{CommandKind::transfer, CommandKind::record}));
    ASSERT_EQ(recorder.replies.size(), 2U);
    EXPECT_EQ(*recorder.replies[0], Json(42));
    EXPECT_EQ(*recorder.replies[1], Json(7));
}

TEST(CommandTable, BadCallsFailBeforeAnyHandlerRuns) {
    const std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"nope", Json::object(), "unknown command: nope"},
        {"Echo", Json{{"key", "k"}}, "unknown command: Echo"},
        {"echo", Json::object(), "invalid call to echo: missing argument key"},
        {"echo", Json{{"key", false}}, "invalid call to echo: argument key must be text"},
    };
    // A new recorder per case starts the counts at zero, so the one reply belongs to this case
    // alone. `Echo` is among them because names are matched by case.
    for (const auto& [command, args, error] : cases) {
        Recorder recorder;
        const auto table = table_with(recorder);
        call(table, recorder, command, args);
        ASSERT_EQ(recorder.replies.size(), 1U);
        ASSERT_FALSE(recorder.replies[0].ok());
        EXPECT_EQ(recorder.replies[0].error().message, error);
        EXPECT_EQ(recorder.handler_calls, 0);
        EXPECT_EQ(recorder.async_jobs, 0);
    }
}

// Both repeats differ from the first entry in more than the name, so a changed shape does not make
// a name free again.
TEST(CommandTable, ANameRegisteredTwiceIsAProgramFault) {
    Recorder recorder;
    auto table = table_with(recorder);
    const Handler unused = [](const Args&, const Caller&) -> Result<Json> { return Json(); };
    EXPECT_THROW(table.add({"echo", {}, shape::nothing(), CommandKind::immediate, unused}), std::logic_error);
    table.add_event({"ticked", shape::nothing()});
    EXPECT_THROW(table.add_event({"ticked", shape::integer()}), std::logic_error);
}

}  // namespace
