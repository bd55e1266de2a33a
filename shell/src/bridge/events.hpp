#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace orv::platform {
class WindowRegistry;
}

namespace orv::bridge {

// The script that hands one event to a page's listeners. The payload is
// written as ASCII-only JSON, so no text in it can end the script early.
std::string event_script(std::string_view event, const Json& payload);

// Broadcasts events to every open window. An event sent before a page has
// loaded is lost; pages that need state ask for it when they mount.
class EventHub {
  public:
    explicit EventHub(platform::WindowRegistry& windows) : m_windows(windows) {}

    // How long an event sent with emit_soon may wait for others to share its
    // delivery.
    static constexpr std::chrono::milliseconds batch_window{100};

    // Safe from any thread: delivery is posted to the main thread. Events that
    // wait for the main thread together reach each page as one script, in the
    // order they were sent: every script a page runs is compiled first, and a
    // mirror's transfers send several events a second each.
    void emit_to_all(std::string_view event, const Json& payload);

    // Like emit_to_all, for the many small reports of long work such as a
    // transfer's progress: the event may wait up to batch_window, so that one
    // delivery carries the reports of every transfer at once. Each delivery
    // costs both processes far more than the script it runs.
    void emit_soon(std::string_view event, const Json& payload);

    // Delivers every event still waiting, now; main thread only. An answer to
    // a page goes out after this, so that it never overtakes an event sent
    // before it.
    void deliver_waiting();

  private:
    enum class Delivery { prompt, within_window };
    void queue(const std::string& script, Delivery delivery);

    platform::WindowRegistry& m_windows;
    std::mutex m_mutex;
    std::string m_waiting;  // the scripts of the events not yet delivered
    bool m_delivery_posted = false;
    bool m_window_timer_set = false;
};

}  // namespace orv::bridge
