#include "stage/commands.hpp"

namespace orv::stage {

using bridge::ArgType;
using bridge::CommandKind;
using bridge::not_available;

void register_stage_commands(bridge::CommandTable& table, ShellContext&) {
    table.add({"open_stage_window", {}, CommandKind::asynchronous, not_available("open_stage_window")});
    table.add({"close_stage_window", {}, CommandKind::asynchronous, not_available("close_stage_window")});
    table.add({"stage_set_fullscreen",
               {{"fullscreen", ArgType::boolean}},
               CommandKind::immediate,
               not_available("stage_set_fullscreen")});
    table.add({"stage_mounted", {}, CommandKind::immediate, not_available("stage_mounted")});
    table.add({"window_report", {}, CommandKind::immediate, not_available("window_report")});
}

}  // namespace orv::stage
