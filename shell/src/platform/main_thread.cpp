#include "platform/main_thread.hpp"

#include <glib.h>

namespace orv::platform {

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void forget_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main(std::function<void()> task) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)),
                               forget_task);
}

void on_next_turn(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(task)), forget_task);
}

void after_seconds(unsigned seconds, std::function<void()> task) {
    g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, seconds, run_once, new std::function<void()>(std::move(task)),
                               forget_task);
}

void after_milliseconds(unsigned milliseconds, std::function<void()> task) {
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_once, new std::function<void()>(std::move(task)),
                       forget_task);
}

}  // namespace orv::platform
