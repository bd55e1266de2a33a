/*
 * Checks portal_trigger against a table of chords, one test per row. The rows pin the modifier
 * order (super and alt come out as ALT+LOGO), the key spelling (B turns lower-case, PageDown
 * becomes Next, F5 stays) and that no modifiers means no leading plus.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/portal_shortcuts.hpp"

namespace orv::platform {
namespace {

struct Case {
    KeyChord chord;
    std::string trigger;
};

class PortalTrigger : public ::testing::TestWithParam<Case> {};

TEST_P(PortalTrigger, SpellsTheChordAsTheDesktopReadsIt) {
    EXPECT_EQ(portal_trigger(GetParam().chord), GetParam().trigger);
}

INSTANTIATE_TEST_SUITE_P(Chords, PortalTrigger,
                         ::testing::Values(Case{{Modifier::control, "Right"}, "CTRL+Right"},
                                           Case{{Modifier::control, "B"}, "CTRL+b"},
                                           Case{{Modifier::control | Modifier::shift, "PageDown"}, "CTRL+SHIFT+Next"},
                                           Case{{Modifier::super | Modifier::alt, "F5"}, "ALT+LOGO+F5"},
                                           Case{{0, "Space"}, "space"}));

}  // namespace
}  // namespace orv::platform
