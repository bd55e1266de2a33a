/*
 * Chooses the windowing backend from the session's environment before the toolkit starts, then
 * reports which one is in use and which way of taking system-wide keys goes with it.
 */
#include "platform/display_backend.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdlib>

namespace orv::platform {
namespace {

bool set(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return value != nullptr && *value != '\0';
}

}  // namespace

DisplayBackend preferred_backend(SessionDisplays displays) {
    // With neither display set, the answer is x11.
    return displays.wayland ? DisplayBackend::wayland : DisplayBackend::x11;
}

void prefer_session_backend() {
    const auto preferred = preferred_backend({.wayland = set("WAYLAND_DISPLAY"), .x11 = set("DISPLAY")});
    // GDK tries the names in order, so X11 is used on a Wayland session only if Wayland cannot be
    // opened.
    gdk_set_allowed_backends(preferred == DisplayBackend::wayland ? "wayland,x11" : "x11");
}

DisplayBackend display_backend() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gdk_display_get_default();
    // Without an open display the check is skipped and the answer is x11.
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return DisplayBackend::wayland;
#endif
    return DisplayBackend::x11;
}

std::string_view backend_name(DisplayBackend backend) {
    return backend == DisplayBackend::wayland ? "wayland" : "x11";
}

std::string_view system_keys_name(SystemKeys keys) {
    switch (keys) {
        case SystemKeys::x11_grabs:
            return "x11";
        case SystemKeys::portal:
            return "portal";
        case SystemKeys::window_only:
            return "none";
    }
    return "none";
}

SystemKeys choose_system_keys(DisplayBackend backend, PortalPresence portal) {
    if (backend == DisplayBackend::x11) return SystemKeys::x11_grabs;
    return portal == PortalPresence::present ? SystemKeys::portal : SystemKeys::window_only;
}

}  // namespace orv::platform
