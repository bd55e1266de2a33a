#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::app {

// The whole command table: every concern registers its own commands here.
void register_all_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::app
