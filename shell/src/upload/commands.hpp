#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::upload {

// sha256_file, over the files the person picked in the calling window's file chooser.
void register_upload_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::upload
