/*
 * Runs a table of desktop sessions through preferred_backend and then choose_system_keys. Each row
 * gives the displays a session offers and whether a portal is present, with the backend and the
 * source of system-wide keys expected from them. The second function is fed the first one's
 * answer, so a row checks the two as a chain.
 */
#include "platform/display_backend.hpp"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

struct Desktop {
    // Printed when a row fails, since the parameter itself has no readable form.
    const char* what;
    SessionDisplays displays;
    PortalPresence portal;
    DisplayBackend backend;
    SystemKeys keys;
};

class BackendChoice : public ::testing::TestWithParam<Desktop> {};

TEST_P(BackendChoice, PicksTheNativeBackendAndTheKeysItAllows) {
    const auto& desktop = GetParam();
    const auto backend = preferred_backend(desktop.displays);
    EXPECT_EQ(backend, desktop.backend) << desktop.what;
    // Uses the computed backend, not the expected one, so a wrong choice above can fail this check
    // too.
    EXPECT_EQ(choose_system_keys(backend, desktop.portal), desktop.keys) << desktop.what;
}

// The rows with both displays set show that Wayland wins over X11 even without a portal: the keys
// then fall to window_only, not to x11_grabs.
INSTANTIATE_TEST_SUITE_P(
    Sessions, BackendChoice,
    ::testing::Values(
        Desktop{"Wayland with a portal",
                {.wayland = true, .x11 = false},
                PortalPresence::present,
                DisplayBackend::wayland,
                SystemKeys::portal},
        Desktop{"Wayland without a portal",
                {.wayland = true, .x11 = false},
                PortalPresence::absent,
                DisplayBackend::wayland,
                SystemKeys::window_only},
        Desktop{
            "X11", {.wayland = false, .x11 = true}, PortalPresence::absent, DisplayBackend::x11, SystemKeys::x11_grabs},
        Desktop{"X11 with a portal running",
                {.wayland = false, .x11 = true},
                PortalPresence::present,
                DisplayBackend::x11,
                SystemKeys::x11_grabs},
        // The compatibility server's grabs would hear keys only over its own windows.
        Desktop{"both set, with a portal",
                {.wayland = true, .x11 = true},
                PortalPresence::present,
                DisplayBackend::wayland,
                SystemKeys::portal},
        Desktop{"both set, without a portal",
                {.wayland = true, .x11 = true},
                PortalPresence::absent,
                DisplayBackend::wayland,
                SystemKeys::window_only}));

}  // namespace
}  // namespace orv::platform
