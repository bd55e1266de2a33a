#pragma once

#include <functional>

namespace orv::platform {

// Whether the caller runs on the main thread: the thread that started the
// process, which runs the toolkit's loop. Any thread.
[[nodiscard]] bool on_main_thread();

// Ends the process with the name of the call when the caller is not on the
// main thread; calls whose rule is "main thread only" start with it, because a
// window or view touched from a worker breaks far from the cause. Any thread.
// (The builtin names the caller as std::source_location would; the clang-tidy
// of our toolchain cannot read the standard header.)
void expect_main_thread(const char* call = __builtin_FUNCTION());

// Runs the task on the main thread at its next iteration. Any thread; this is
// how worker results, replies and events reach windows.
void post_to_main(std::function<void()> task);

// Runs the task on the main thread at a later turn of its loop, never inside
// the caller's own turn, even when called on the main thread. Any thread.
void on_next_turn(std::function<void()> task);

// Runs the task once on the main thread after the given seconds. Main thread only.
void after_seconds(unsigned seconds, std::function<void()> task);

// Runs the task once on the main thread after the given milliseconds. Any thread.
void after_milliseconds(unsigned milliseconds, std::function<void()> task);

// Runs one waiting turn of the main loop without blocking, for code that
// drives the loop itself, as tests do. Main thread only.
void run_waiting_turn();

}  // namespace orv::platform
