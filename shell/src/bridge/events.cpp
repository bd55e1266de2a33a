/*
 * Turns events into script calls, joins them into one string and runs it in every open window.
 * Both emit calls go through queue and differ only in how soon they ask for a delivery; the mutex
 * guards the waiting text and both flags.
 */
#include "bridge/events.hpp"

#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"

namespace orv::bridge {

std::string event_script(std::string_view event, const Json& payload) {
    const std::string name = Json(std::string(event)).dump(-1, ' ', true);
    return "window.__ORVANE_BRIDGE__ && window.__ORVANE_BRIDGE__.__deliver(" + name + ", " +
           payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

void EventHub::emit_to_all(std::string_view event, const Json& payload) {
    queue(event_script(event, payload), Delivery::prompt);
}

void EventHub::emit_soon(std::string_view event, const Json& payload) {
    queue(event_script(event, payload), Delivery::within_window);
}

void EventHub::queue(const std::string& script, Delivery delivery) {
    {
        const std::lock_guard lock(m_mutex);
        m_waiting += script;
        // A delivery already on its way takes this event along.
        if (m_delivery_posted) return;
        if (delivery == Delivery::within_window) {
            // Only a batched event rests on the running timer; a prompt one posts its own
            // delivery, and the timer may then find nothing left.
            if (m_window_timer_set) return;
            m_window_timer_set = true;
        } else {
            m_delivery_posted = true;
        }
    }
    if (delivery == Delivery::prompt) {
        platform::post_to_main([this] { deliver_waiting(); });
        return;
    }
    platform::after_milliseconds(static_cast<unsigned>(batch_window.count()), [this] {
        {
            // The lock ends before deliver_waiting, which takes the same mutex.
            const std::lock_guard lock(m_mutex);
            m_window_timer_set = false;
        }
        deliver_waiting();
    });
}

void EventHub::deliver_waiting() {
    std::string script;
    {
        // Text and flag change under one lock, so an event queued afterwards asks for a new
        // delivery.
        const std::lock_guard lock(m_mutex);
        script.swap(m_waiting);
        m_delivery_posted = false;
    }
    if (script.empty()) return;
    for (auto* window : m_windows.windows()) window->evaluate(script);
}

}  // namespace orv::bridge
