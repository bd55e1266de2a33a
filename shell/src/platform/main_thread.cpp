/*
 * Ties work to the thread that ran static initialisation: some functions check that the caller is
 * on it, the others hand tasks to GLib's default main context. A task travels as a heap-held
 * std::function that run_once calls, with destroy_notify given to GLib for its clean-up. Idle and
 * timer tasks run only while the loop turns.
 */
#include "platform/main_thread.hpp"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/toolkit/gobject.hpp"

namespace orv::platform {

namespace {

// Static initialisation runs on the thread that starts the process, before main.
const std::thread::id main_thread_id = std::this_thread::get_id();

[[noreturn]] void broken_rule(const char* call) {
    std::fprintf(stderr, "%s must be called on the main thread\n", call);
    std::abort();
}

using Task = std::function<void()>;

gboolean run_once(gpointer data) {
    (*static_cast<Task*>(data))();
    // Removing the source after its first run is what makes timers and idle tasks fire once
    // instead of repeating.
    return G_SOURCE_REMOVE;
}

}  // namespace

bool on_main_thread() {
    return std::this_thread::get_id() == main_thread_id;
}

void expect_main_thread(const char* call) {
    if (!on_main_thread()) broken_rule(call);
}

void run_waiting_turn() {
    expect_main_thread();
    g_main_context_iteration(nullptr, FALSE);
}

// GLib runs the task before this returns when the calling thread already owns the default context;
// on_next_turn is for callers that must finish first.
void post_to_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, release_to_glib(std::move(task)),
                               destroy_notify<Task>);
}

void on_next_turn(std::function<void()> task) {
    // Default priority, not the lower one usual for idle sources, keeps the task from waiting
    // behind a busy loop.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, release_to_glib(std::move(task)), destroy_notify<Task>);
}

void after_seconds(unsigned seconds, std::function<void()> task) {
    expect_main_thread();
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, seconds, run_once, release_to_glib(std::move(task)),
                               destroy_notify<Task>);
}

void after_milliseconds(unsigned milliseconds, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_once, release_to_glib(std::move(task)),
                       destroy_notify<Task>);
}

}  // namespace orv::platform
