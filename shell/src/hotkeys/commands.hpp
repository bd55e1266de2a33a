#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::hotkeys {

// The global-shortcut service's commands, shortcut_register {accelerator} and
// shortcut_unregister_all, both acting for the calling window only. Key
// strokes reach the windows that registered them as the event
// "global-shortcut" {accelerator, state: "Pressed" | "Released"}.
void register_hotkey_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::hotkeys
