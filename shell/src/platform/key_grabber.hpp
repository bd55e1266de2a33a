#pragma once

#include <compare>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace orv::platform {

enum Modifier : unsigned { control = 1U, shift = 2U, alt = 4U, super = 8U };

// One key combination, independent of any windowing system: modifier bits
// and a key's canonical name ("B", "Right", "F5", "Space").
struct KeyChord {
    unsigned modifiers = 0;
    std::string key;

    // clang-tidy 14 mistakes the defaulted comparison for a 0 used as a pointer.
    auto operator<=>(const KeyChord&) const = default;  // NOLINT(modernize-use-nullptr)
};

enum class KeyState { pressed, released };

using KeyListener = std::function<void(const KeyChord&, KeyState)>;

// Takes key combinations away from every application and reports them to
// its listener on the main thread, one press and one release per stroke.
// Every call is main thread only.
class KeyGrabber {
  public:
    KeyGrabber() = default;
    KeyGrabber(const KeyGrabber&) = delete;
    KeyGrabber& operator=(const KeyGrabber&) = delete;
    virtual ~KeyGrabber() = default;

    // Fails with the reason only (the caller names the shortcut).
    virtual Status grab(const KeyChord& chord) = 0;
    virtual void release(const KeyChord& chord) = 0;
};

}  // namespace orv::platform
