#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/events.hpp"

namespace orv::platform {
class WindowRegistry;
}

namespace orv::bridge {

// Decides whether a page address may use the bridge at all: only the shell's
// own user interface may, never a page that navigated elsewhere.
using TrustedPage = std::function<bool(std::string_view uri)>;

// The script message handler with reply that carries commands and page
// events, one per window's content manager, so every call knows its sender.
class WebKitBridge {
  public:
    WebKitBridge(const CommandTable& commands, EventHub& events, platform::WindowRegistry& windows,
                 AsyncExecutor run_async, TrustedPage trusted);

    void attach(WebKitUserContentManager* content, const std::string& label, std::uint64_t window_id);

    // What a message from a trusted page does; answers through the reply.
    void handle(std::string_view message, const Caller& caller, const Reply& reply);

  private:
    const CommandTable& m_commands;
    EventHub& m_events;
    platform::WindowRegistry& m_windows;
    AsyncExecutor m_run_async;
    TrustedPage m_trusted;
};

// The JSON text the page script reads back: {"ok": value} or {"error": text}.
std::string encode_outcome(const Result<Json>& outcome);

}  // namespace orv::bridge
