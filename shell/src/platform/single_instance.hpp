#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv::platform {

// One running copy per desktop session, by the application id on the session
// bus: a later launch asks the running copy to come forward and ends, so two
// processes never hold the same database. Every call is main thread only.
class SingleInstance {
  public:
    struct Native;
    enum class Role { first, forwarded };
    // A copy started to replace the running one after an update takes the
    // session over even if the ending copy's name is still on the bus.
    enum class Claim { join, take_over };

    // Without a session bus nobody can be asked, and this process runs as the
    // first; a launch that found a running copy has asked it before returning.
    static SingleInstance claim(const std::string& app_id, Claim claim = Claim::join);

    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) noexcept;
    ~SingleInstance();

    [[nodiscard]] Role role() const { return m_role; }

    // Runs on the main thread whenever a later launch asks this copy to come forward.
    void on_forwarded(std::function<void()> bring_forward);

  private:
    SingleInstance(std::unique_ptr<Native> native, Role role);

    std::unique_ptr<Native> m_native;
    Role m_role;
};

}  // namespace orv::platform
