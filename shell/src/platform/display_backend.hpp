#pragma once

#include <string_view>

namespace orv::platform {

// The windowing system the toolkit speaks to. On a Wayland session the
// shell runs natively, never through the desktop's X11 compatibility server.
enum class DisplayBackend { x11, wayland };

// Which displays the session offers: WAYLAND_DISPLAY and DISPLAY set.
struct SessionDisplays {
    bool wayland = false;
    bool x11 = false;
};

// A Wayland session usually runs an X11 compatibility server too; the
// native backend wins over it.
DisplayBackend preferred_backend(SessionDisplays displays);

// Tells the toolkit, before it starts, which backend to try first for this
// session, keeping X11 as the fallback. GDK_BACKEND, when set, still rules.
void prefer_session_backend();

// Asked of the toolkit once it has started.
DisplayBackend display_backend();

// "x11" or "wayland", as the page reads it.
std::string_view backend_name(DisplayBackend backend);

enum class PortalPresence { absent, present };

// How presses reach the shell while another program has the focus.
enum class SystemKeys {
    x11_grabs,    // keys taken on the X root window
    portal,       // bound through the desktop's GlobalShortcuts portal
    window_only,  // nothing system-wide: keys work only in our own windows
};

// "x11", "portal" or "none", as the page reads it.
std::string_view system_keys_name(SystemKeys keys);

// On Wayland an X11 grab hears keys only while one of the compatibility
// server's own windows has the focus, which is never the meeting tool's, so
// only the portal counts there.
SystemKeys choose_system_keys(DisplayBackend backend, PortalPresence portal);

}  // namespace orv::platform
