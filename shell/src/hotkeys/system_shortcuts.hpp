#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::hotkeys {

// What the desktop allows, and the keys bound through its portal:
//   shortcut_support -> {backend: "x11" | "wayland", systemWide: "x11" | "portal" | "none"}
//   portal_shortcut_add {accelerator, description}   one key for the next bind
//   portal_shortcuts_bind                            asks the desktop for every key added
//   portal_shortcuts_release                         gives them back and forgets them
// The desktop's answer to a bind reaches the calling window as the event
// "portal-shortcuts" {keys: [{accelerator, trigger}], error}; its presses
// arrive as "global-shortcut" {accelerator, state}, like X11 grabs.
void register_system_shortcut_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::hotkeys
