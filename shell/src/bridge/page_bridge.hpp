#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/command_table.hpp"
#include "bridge/events.hpp"
#include "platform/lease.hpp"

namespace orv::platform {
class PageContent;
class WindowRegistry;
}  // namespace orv::platform

namespace orv::bridge {

// What tells the app's own page from anything else in a web view.
struct PageTrust {
    // Scheme, host and port of the app's pages; the bridge script is installed
    // only in a top frame at this origin, and a window showing anything else
    // is not answered.
    std::string origin;
    // Known to the shell and to the bridge script of the top frame, nowhere
    // else: a frame inside the page can post to the handler but cannot show it.
    std::string launch_key;
};

// A fresh key for one run of the shell, from the system's random source. Any thread.
std::string new_launch_key();

// The message handler with reply that carries commands and page events, one
// per window's page content, so every call knows its sender. Every call is
// main thread only.
class PageBridge {
  public:
    PageBridge(const CommandTable& commands, EventHub& events, platform::WindowRegistry& windows,
               AsyncExecutor run_async, PageTrust trust);

    void attach(platform::PageContent& content, const std::string& label, std::uint64_t window_id);

    // What a message does; one without the launch key is dropped unanswered,
    // so a frame that is not the app's own learns nothing, not even an error.
    void handle(std::string_view message, const Caller& caller, const Reply& reply);

    [[nodiscard]] const PageTrust& trust() const { return m_trust; }

  private:
    const CommandTable& m_commands;
    EventHub& m_events;
    platform::WindowRegistry& m_windows;
    AsyncExecutor m_run_async;
    PageTrust m_trust;
    platform::Lease m_lease;
};

// The JSON text the page script reads back: {"ok": value} or {"error": text}. Any thread.
std::string encode_outcome(const Result<Json>& outcome);

}  // namespace orv::bridge
