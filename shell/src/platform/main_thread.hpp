#pragma once

#include <functional>
#include <memory>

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

// What an object hands to callbacks that may run after it is gone (a signal
// of a window GTK destroys later, a task posted to the loop): each checks its
// token before it touches the owner. Owner and tokens live on the main thread.
class Lease {
  public:
    class Token {
      public:
        // Whether the owner still lives. Main thread only.
        [[nodiscard]] bool held() const { return !m_alive.expired(); }

      private:
        friend class Lease;
        explicit Token(std::weak_ptr<void> alive) : m_alive(std::move(alive)) {}
        std::weak_ptr<void> m_alive;
    };

    Lease() = default;
    // A copy or a move would hand the owner's lease to another object.
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    [[nodiscard]] Token token() const { return Token(m_alive); }

  private:
    std::shared_ptr<void> m_alive = std::make_shared<char>();
};

}  // namespace orv::platform
