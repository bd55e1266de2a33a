#pragma once

#include <string_view>

#include "core/result.hpp"

namespace orv::bridge {

// Whether the page in the window with this label may call the command. Each
// window is named with the exact commands it needs; a command no window names
// is refused everywhere, so a new command stays closed until someone decides
// which window it belongs to.
bool window_may_call(std::string_view window_label, std::string_view command);

// The bridge's own refusal for a command outside the window's set.
Error refused_for_window(std::string_view window_label, std::string_view command);

}  // namespace orv::bridge
