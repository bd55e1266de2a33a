#pragma once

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

    // Safe from any thread: delivery is posted to the main thread. Events that
    // wait for the main thread together reach each page as one script, in the
    // order they were sent: every script a page runs is compiled first, and a
    // mirror's transfers send several events a second each.
    void emit_to_all(std::string event, Json payload);

  private:
    void deliver_waiting();

    platform::WindowRegistry& m_windows;
    std::mutex m_mutex;
    std::string m_waiting;  // the scripts of the events not yet delivered
    bool m_delivery_posted = false;
};

}  // namespace orv::bridge
