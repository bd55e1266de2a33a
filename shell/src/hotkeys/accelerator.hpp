#pragma once

#include <string_view>

#include "core/result.hpp"
#include "platform/key_grabber.hpp"

namespace orv::hotkeys {

// Reads an accelerator such as "CommandOrControl+Right": modifiers, then one
// key, joined by "+" and matched without regard to case. "CommandOrControl"
// is Control on this platform; "Command" and "Super" are the logo key. Fails
// with the reason only.
Result<platform::KeyChord> parse_accelerator(std::string_view text);

}  // namespace orv::hotkeys
