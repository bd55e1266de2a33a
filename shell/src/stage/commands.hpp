#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::stage {

// open_stage_window, close_stage_window, stage_set_fullscreen, stage_mounted,
// window_report, and window_set_fullscreen for the calling window.
void register_stage_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::stage
