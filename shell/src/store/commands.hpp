#pragma once

#include "bridge/command_table.hpp"
#include "core/shell_context.hpp"

namespace orv::store {

// blob_list, blob_delete, blob_delete_item, state_read, state_write.
void register_store_commands(bridge::CommandTable& table, ShellContext& context);

// One StoredBlob as to_json writes it; the transfers answer it too.
bridge::Shape stored_blob_shape();

}  // namespace orv::store
