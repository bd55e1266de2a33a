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
    platform::post_to_main([this, event = std::move(event), payload = std::move(payload)] { deliver(event, payload); });
}

void EventHub::deliver(const std::string& event, const Json& payload) {
    const std::string script = event_script(event, payload);
    for (auto* window : m_windows.windows()) window->evaluate(script);
}

}  // namespace orv::bridge
