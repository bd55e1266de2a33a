#include "bridge/events.hpp"

#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"

namespace orv::bridge {

std::string event_script(std::string_view event, const Json& payload) {
    const std::string name = Json(std::string(event)).dump(-1, ' ', true);
    return "window.__ORVANE_BRIDGE__ && window.__ORVANE_BRIDGE__.__deliver(" + name + ", " +
           payload.dump(-1, ' ', true, Json::error_handler_t::replace) + ");";
}

void EventHub::emit_to_all(std::string event, Json payload) {
    std::string script = event_script(event, payload);
    {
        const std::lock_guard lock(m_mutex);
        m_waiting += script;
        if (m_delivery_posted) return;
        m_delivery_posted = true;
    }
    platform::post_to_main([this] { deliver_waiting(); });
}

void EventHub::deliver_waiting() {
    std::string script;
    {
        const std::lock_guard lock(m_mutex);
        script.swap(m_waiting);
        m_delivery_posted = false;
    }
    for (auto* window : m_windows.windows()) window->evaluate(script);
}

}  // namespace orv::bridge
