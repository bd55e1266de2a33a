/*
 * Fills one command table by passing it, with the shared shell context, to each concern's own
 * register function in turn. Hotkeys takes two calls, one for its hotkey commands and one for
 * system shortcuts; a concern left out here adds no commands.
 */
#include "app/register_commands.hpp"

#include "download/commands.hpp"
#include "hotkeys/commands.hpp"
#include "hotkeys/system_shortcuts.hpp"
#include "secrets/commands.hpp"
#include "stage/commands.hpp"
#include "store/commands.hpp"
#include "update/commands.hpp"
#include "upload/commands.hpp"

namespace orv::app {

void register_all_commands(bridge::CommandTable& table, ShellContext& context) {
    secrets::register_secret_commands(table, context);
    store::register_store_commands(table, context);
    download::register_download_commands(table, context);
    stage::register_stage_commands(table, context);
    update::register_update_commands(table, context);
    hotkeys::register_hotkey_commands(table, context);
    hotkeys::register_system_shortcut_commands(table, context);
    upload::register_upload_commands(table, context);
}

}  // namespace orv::app
