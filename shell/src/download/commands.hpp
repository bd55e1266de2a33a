#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::download {

// download_artifact and cancel_download.
void register_download_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::download
