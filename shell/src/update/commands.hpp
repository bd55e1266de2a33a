#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::update {

// update_check, update_install and app_restart.
void register_update_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::update
