#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::hotkeys {

// What the desktop allows, and the keys bound through its portal:
//   shortcut_support -> {backend: "x11" | "wayland", systemWide: "x11" | "portal" | "none",
//                        triggerSettings: "dialog" | "settings" | null}
//   portal_shortcut_add {accelerator, description}   one key for the next bind
//   portal_shortcuts_bind                            asks the desktop for every key added
//   portal_shortcuts_list                            asks which triggers it gives them now
//   portal_shortcuts_configure                       opens the desktop's dialog for them
//   portal_shortcuts_release                         gives them back and forgets them
// What the desktop gives the keys reaches the binding window as the event
// "portal-shortcuts" {keys: [{accelerator, trigger}], error}: after a bind or
// a list, whenever the desktop changes a trigger, and with no keys and the
// reason when it ends the session itself. Presses arrive as "global-shortcut"
// {accelerator, state}, like X11 grabs.
void register_system_shortcut_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::hotkeys
