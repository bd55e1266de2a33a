#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::secrets {

// secret_get, secret_set, secret_delete and sha256_hex.
void register_secret_commands(bridge::CommandTable& table, ShellContext& context);

}  // namespace orv::secrets
