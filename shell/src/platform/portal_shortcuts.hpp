#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/key_grabber.hpp"

namespace orv::platform {

// One key as the desktop's GlobalShortcuts portal is asked for it.
struct PortalShortcut {
    std::string id;
    std::string description;
    // In the portal's trigger notation ("CTRL+Right"); the desktop may pick another.
    std::string preferred_trigger;
};

// What the desktop granted: the key and the trigger it describes for it,
// which is empty when the desktop names none.
struct BoundShortcut {
    std::string id;
    std::string trigger;
};

// The portal's trigger notation of a chord: "CTRL+SHIFT+b", "LOGO+F5".
std::string portal_trigger(const KeyChord& chord);

// What the portal says of its own accord, beside the answers to our requests.
struct PortalEvents {
    // A bound key went down or up.
    std::function<void(const std::string& id, KeyState state)> key;
    // The desktop gave the bound keys other triggers, in its settings or its own dialog.
    std::function<void(std::vector<BoundShortcut>)> changed;
    // The session ended without our asking; the sentence says how.
    std::function<void(const std::string& reason)> lost;
};

// System-wide keys through org.freedesktop.portal.GlobalShortcuts on the
// session bus, for desktops where no program may take keys itself. One
// session at a time: bind() opens it, release() closes it. Signals are taken
// only from the portal's own connection and only for our session, so no
// other program on the bus can press a key for the rep. Main thread only;
// the D-Bus types stay inside the source file.
class PortalShortcuts {
  public:
    using Bound = std::function<void(Result<std::vector<BoundShortcut>>)>;

    // Fails with the reason when the session bus has no portal that offers
    // global shortcuts. Waits at most a second for the bus to answer.
    static Result<std::unique_ptr<PortalShortcuts>> connect(PortalEvents events);
    PortalShortcuts(const PortalShortcuts&) = delete;
    PortalShortcuts& operator=(const PortalShortcuts&) = delete;
    // Closes an open session: the desktop gives the keys back to other programs.
    ~PortalShortcuts();

    // Opens a session and binds the keys in it, replacing an earlier session;
    // `done` hears what the desktop granted, or why it refused.
    void bind(std::vector<PortalShortcut> shortcuts, Bound done);
    void release();
    // Asks the desktop which triggers the keys of the open session have now.
    void list(Bound done);
    // Whether the desktop's portal has a dialog of its own for changing the
    // triggers; older portals leave that to the desktop's settings.
    [[nodiscard]] bool can_configure() const;
    // Asks the desktop to show that dialog for the open session; what the rep
    // chooses there arrives as `changed`.
    Status configure();

    struct State;

  private:
    explicit PortalShortcuts(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace orv::platform
