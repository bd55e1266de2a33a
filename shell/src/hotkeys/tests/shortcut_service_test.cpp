/*
 * Exercises the shortcut service against an in-memory display, so no X server is needed. Each test
 * builds its own Fixture, registers accelerators through the service, then plays the display's
 * part by calling the stored listener with a chord and a key state. Results are read from two
 * places: the set of grabbed chords and the list of deliveries. The listener is empty until an add
 * has opened the connection, so a stroke can only be sent after that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "hotkeys/shortcut_service.hpp"

namespace {

using orv::platform::KeyChord;
using orv::platform::KeyState;
using orv::platform::Modifier;

// Stands in for the display: records what is grabbed and can refuse a key, as
// a server does when another client holds it.
struct FakeDisplay {
    std::set<KeyChord> grabbed;
    std::set<KeyChord> taken_elsewhere;
    orv::platform::KeyListener listener;
    int connections = 0;
    bool unavailable = false;
};

class FakeGrabber final : public orv::platform::KeyGrabber {
  public:
    explicit FakeGrabber(FakeDisplay& display) : m_display(display) {}
    orv::Status grab(const KeyChord& chord) override {
        // Refusing before the insert keeps a refused chord out of grabbed. The text gives the
        // reason only, because the service puts the shortcut's name in front of it.
        if (m_display.taken_elsewhere.contains(chord)) return orv::fail("another application already uses it");
        m_display.grabbed.insert(chord);
        return {};
    }
    void release(const KeyChord& chord) override { m_display.grabbed.erase(chord); }

  private:
    FakeDisplay& m_display;
};

using Delivery = std::tuple<std::string, std::string, KeyState>;

struct Fixture {
    FakeDisplay display;
    std::vector<Delivery> delivered;
    // Declared last so that it is destroyed first: its callbacks use display and delivered, and
    // the grabber it owns refers to display.
    orv::hotkeys::ShortcutService service{
        [this](orv::platform::KeyListener listener) -> orv::Result<std::unique_ptr<orv::platform::KeyGrabber>> {
            // Checked before anything is counted or stored, so a refused attempt leaves the
            // display untouched and a later one can succeed.
            if (display.unavailable) return orv::fail("global shortcuts need an X display and DISPLAY is not set");
            ++display.connections;
            display.listener = std::move(listener);
            return std::unique_ptr<orv::platform::KeyGrabber>(std::make_unique<FakeGrabber>(display));
        },
        [this](const std::string& window, const std::string& accelerator, KeyState state) {
            delivered.emplace_back(window, accelerator, state);
        }};
};

const KeyChord ctrl_b{Modifier::control, "B"};
const KeyChord ctrl_right{Modifier::control, "Right"};

TEST(ShortcutService, DeliversStrokesOnlyToTheWindowsHoldingThemUnderTheirOwnText) {
    Fixture f;
    ASSERT_TRUE(f.service.add("main", "CommandOrControl+B").ok());
    ASSERT_TRUE(f.service.add("main", "CommandOrControl+Right").ok());
    ASSERT_TRUE(f.service.add("stage", "Ctrl+b").ok());
    EXPECT_EQ(f.display.connections, 1);
    // Three registrations give two grabs, because "CommandOrControl+B" and "Ctrl+b" resolve to the
    // same chord.
    EXPECT_EQ(f.display.grabbed, (std::set<KeyChord>{ctrl_b, ctrl_right}));

    f.display.listener(ctrl_b, KeyState::pressed);
    f.display.listener(ctrl_right, KeyState::released);
    EXPECT_EQ(f.delivered, (std::vector<Delivery>{{"main", "CommandOrControl+B", KeyState::pressed},
                                                  {"stage", "Ctrl+b", KeyState::pressed},
                                                  {"main", "CommandOrControl+Right", KeyState::released}}));
}

TEST(ShortcutService, OneWindowLettingGoKeepsTheKeysAnotherStillHolds) {
    Fixture f;
    ASSERT_TRUE(f.service.add("main", "CommandOrControl+B").ok());
    ASSERT_TRUE(f.service.add("main", "CommandOrControl+Right").ok());
    ASSERT_TRUE(f.service.add("stage", "CommandOrControl+B").ok());

    f.service.remove_all("stage");
    EXPECT_EQ(f.display.grabbed, (std::set<KeyChord>{ctrl_b, ctrl_right}));
    f.display.listener(ctrl_b, KeyState::pressed);
    EXPECT_EQ(f.delivered, (std::vector<Delivery>{{"main", "CommandOrControl+B", KeyState::pressed}}));

    f.service.remove_all("main");
    EXPECT_TRUE(f.display.grabbed.empty());
    f.delivered.clear();
    // The listener outlives the last release, so a late stroke can still arrive and must find no
    // holder.
    f.display.listener(ctrl_b, KeyState::pressed);
    EXPECT_TRUE(f.delivered.empty());
    // Releasing with nothing held, or twice, changes nothing.
    f.service.remove_all("main");

    ASSERT_TRUE(f.service.add("main", "CommandOrControl+B").ok());
    EXPECT_EQ(f.display.grabbed, (std::set<KeyChord>{ctrl_b}));
}

TEST(ShortcutService, RefusalsNameTheShortcutAndLeaveNothingRecorded) {
    Fixture f;
    f.display.taken_elsewhere.insert(ctrl_b);
    const auto taken = f.service.add("main", "CommandOrControl+B");
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.error().message,
              "could not register the shortcut CommandOrControl+B: another application already uses it");
    // Had the failed grab left "main" recorded as a holder, this press would be delivered.
    f.display.listener(ctrl_b, KeyState::pressed);
    EXPECT_TRUE(f.delivered.empty());

    // The fake accepts any chord not in taken_elsewhere, so this refusal comes from the service's
    // own reading of the accelerator.
    const auto unknown = f.service.add("main", "CommandOrControl+Banana");
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(
        unknown.error().message,
        "could not register the shortcut CommandOrControl+Banana: \u201cBanana\u201d is not a key that can be grabbed");
}

TEST(ShortcutService, WithoutADisplayRegistrationFailsAndCanBeRetried) {
    Fixture f;
    f.display.unavailable = true;
    const auto refused = f.service.add("main", "CommandOrControl+B");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message,
              "could not register the shortcut CommandOrControl+B: global shortcuts need an X display and DISPLAY is "
              "not set");
    // Letting go must be harmless even when no connection was ever opened.
    f.service.remove_all("main");

    f.display.unavailable = false;
    // The service has to ask for a connection again here, so it must not remember the earlier
    // failure.
    ASSERT_TRUE(f.service.add("main", "CommandOrControl+B").ok());
    EXPECT_EQ(f.display.grabbed, (std::set<KeyChord>{ctrl_b}));
}

}  // namespace
