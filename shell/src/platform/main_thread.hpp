#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace orv::platform {

// Runs the task on the GTK main thread at its next iteration. Safe from any
// thread; this is how worker results, replies and events reach windows.
void post_to_main(std::function<void()> task);

// Runs the task on the main thread at a later turn of its loop, never inside
// the caller's own turn, even when called on the main thread.
void on_next_turn(std::function<void()> task);

// Runs the task once on the main thread after the given seconds; must be
// called on the main thread.
void after_seconds(unsigned seconds, std::function<void()> task);

// Runs the task once on the main thread after the given milliseconds. Safe
// from any thread.
void after_milliseconds(unsigned milliseconds, std::function<void()> task);

// Runs the task on the main thread and waits for its result. Only for worker
// threads: called on the main thread it would wait for itself.
template <class F>
auto run_on_main(F task) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    post_to_main([promise, task = std::move(task)]() mutable {
        if constexpr (std::is_void_v<R>) {
            task();
            promise->set_value();
        } else {
            promise->set_value(task());
        }
    });
    return future.get();
}

}  // namespace orv::platform
