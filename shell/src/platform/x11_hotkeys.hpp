#pragma once

#include <memory>

#include "core/result.hpp"
#include "platform/key_grabber.hpp"

namespace orv::platform {

// Grabs keys on the X root window over a connection of its own, watched from
// the GLib main loop, so key events arrive on the main thread whichever
// application has the focus. Xlib stays inside the source file. Every call
// is main thread only.
class X11KeyGrabber final : public KeyGrabber {
  public:
    static Result<std::unique_ptr<KeyGrabber>> open(KeyListener listener);
    ~X11KeyGrabber() override;

    Status grab(const KeyChord& chord) override;
    void release(const KeyChord& chord) override;

    struct Connection;

  private:
    explicit X11KeyGrabber(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

}  // namespace orv::platform
