#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gobject.hpp"

namespace orv::platform {

// One running copy per desktop session, by the application id on the session
// bus: a later launch asks the running copy to come forward and ends, so two
// processes never hold the same database.
class SingleInstance {
  public:
    enum class Role { first, forwarded };
    // A copy started to replace the running one after an update takes the
    // session over even if the ending copy's name is still on the bus.
    enum class Claim { join, take_over };

    // Without a session bus nobody can be asked, and this process runs as the
    // first; a launch that found a running copy has asked it before returning.
    static SingleInstance claim(const std::string& app_id, Claim claim = Claim::join);

    [[nodiscard]] Role role() const { return m_role; }

    // Runs on the main thread whenever a later launch asks this copy to come forward.
    void on_forwarded(std::function<void()> bring_forward);

  private:
    SingleInstance(GRef<GApplication> application, Role role) : m_application(std::move(application)), m_role(role) {}

    GRef<GApplication> m_application;
    Role m_role;
    std::unique_ptr<std::function<void()>> m_bring_forward;
};

}  // namespace orv::platform
