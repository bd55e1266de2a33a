#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "core/result.hpp"
#include "platform/key_grabber.hpp"

namespace orv::hotkeys {

// The system-wide shortcuts of every window. Each window registers and
// releases only its own: one window letting go of everything (a Stage page
// ending its store) must not silence the shortcuts another window still
// relies on. A key combination stays grabbed while any window holds it, and
// its presses go only to the windows holding it, under the very accelerator
// text each registered.
class ShortcutService {
  public:
    using GrabberFactory = std::function<Result<std::unique_ptr<platform::KeyGrabber>>(platform::KeyListener)>;
    using Deliver =
        std::function<void(const std::string& window, const std::string& accelerator, platform::KeyState state)>;

    // The grabber is made on the first registration, so a shell that never
    // registers a shortcut never needs a display connection for it.
    ShortcutService(GrabberFactory make_grabber, Deliver deliver);

    Status add(const std::string& window, const std::string& accelerator);
    void remove_all(const std::string& window);

    void on_key(const platform::KeyChord& chord, platform::KeyState state);

  private:
    GrabberFactory m_make_grabber;
    Deliver m_deliver;
    std::unique_ptr<platform::KeyGrabber> m_grabber;
    // Which windows hold a grabbed combination, each with its accelerator text.
    std::map<platform::KeyChord, std::set<std::pair<std::string, std::string>>> m_holders;
};

}  // namespace orv::hotkeys
