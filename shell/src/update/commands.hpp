#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::update {

// update_check and update_install.
void register_update_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::update
