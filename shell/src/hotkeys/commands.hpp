#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::hotkeys {

// The global-shortcut service's own commands (register, unregister all),
// offered to pages beside the application's command table.
void register_hotkey_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::hotkeys
