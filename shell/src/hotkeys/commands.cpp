#include "hotkeys/commands.hpp"

namespace orv::hotkeys {

using bridge::ArgType;
using bridge::CommandKind;
using bridge::not_available;

void register_hotkey_commands(bridge::CommandTable& table, ShellContext&) {
    table.add({"shortcut_register",
               {{"accelerator", ArgType::text}},
               CommandKind::immediate,
               not_available("shortcut_register")});
    table.add({"shortcut_unregister_all", {}, CommandKind::immediate, not_available("shortcut_unregister_all")});
}

}  // namespace orv::hotkeys
