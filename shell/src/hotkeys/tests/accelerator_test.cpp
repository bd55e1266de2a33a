/*
 * Checks parse_accelerator through two tables, one of texts with the chord each must give and one
 * of texts with the exact refusal each must give. Since the reasons are compared word for word,
 * changing a message in the parser means changing it here too.
 */
#include <gtest/gtest.h>

#include "hotkeys/accelerator.hpp"

namespace {

using orv::platform::KeyChord;
using orv::platform::Modifier;

TEST(ParseAccelerator, ReadsModifiersAndOneKeyWhateverTheirCase) {
    // The rows cover aliases that share one result, such as "Return" and "Enter", mixed case, keys
    // without modifiers, and F24 as the highest function key.
    const std::vector<std::pair<std::string, KeyChord>> cases = {
        {"CommandOrControl+B", {Modifier::control, "B"}},
        {"CommandOrControl+Right", {Modifier::control, "Right"}},
        {"CommandOrControl+Left", {Modifier::control, "Left"}},
        {"cmdorctrl+shift+b", {Modifier::control | Modifier::shift, "B"}},
        {"Ctrl+Alt+Super+Delete", {Modifier::control | Modifier::alt | Modifier::super, "Delete"}},
        {"Command+1", {Modifier::super, "1"}},
        {"Option+PAGEDOWN", {Modifier::alt, "PageDown"}},
        {"Control+Return", {Modifier::control, "Enter"}},
        {"Ctrl+Esc", {Modifier::control, "Escape"}},
        {"Ctrl+Plus", {Modifier::control, "Plus"}},
        {"F5", {0, "F5"}},
        {"Shift+f24", {Modifier::shift, "F24"}},
        {"Period", {0, "Period"}},
        {"Space", {0, "Space"}},
        {"Backspace", {0, "Backspace"}},
    };
    for (const auto& [text, expected] : cases) {
        const auto chord = orv::hotkeys::parse_accelerator(text);
        // ASSERT leaves the test at the first failure, so the chord is not read when parsing
        // failed.
        ASSERT_TRUE(chord.ok()) << text << ": " << chord.error().message;
        EXPECT_EQ(*chord, expected) << text;
    }
}

TEST(ParseAccelerator, RefusesWhatNamesNoSingleKnownKey) {
    // "Ctrl+B+C" is blamed on B because only the last part may be a key. The accented letter takes
    // two bytes in UTF-8, so it fails the single-character rule.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "the shortcut is empty"},
        {"Ctrl+Shift", "it names no key after its modifiers"},
        {"Ctrl++", "it has an empty part (write \"Plus\" for the + key)"},
        {"+B", "it has an empty part (write \"Plus\" for the + key)"},
        {"Ctrl+B+C", "\u201cB\u201d is not a modifier"},
        {"Hyper+B", "\u201cHyper\u201d is not a modifier"},
        {"Ctrl+Banana", "\u201cBanana\u201d is not a key that can be grabbed"},
        {"Ctrl+F0", "\u201cF0\u201d is not a key that can be grabbed"},
        {"Ctrl+F25", "\u201cF25\u201d is not a key that can be grabbed"},
        {"Ctrl+F05", "\u201cF05\u201d is not a key that can be grabbed"},
        {"Ctrl+\u00e9", "\u201c\u00e9\u201d is not a key that can be grabbed"},
    };
    for (const auto& [text, reason] : cases) {
        const auto chord = orv::hotkeys::parse_accelerator(text);
        ASSERT_FALSE(chord.ok()) << text;
        EXPECT_EQ(chord.error().message, reason) << text;
    }
}

}  // namespace
