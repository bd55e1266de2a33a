#include "update/commands.hpp"

namespace orv::update {

using bridge::ArgType;
using bridge::CommandKind;
using bridge::not_available;

void register_update_commands(bridge::CommandTable& table, ShellContext&) {
    table.add({"update_check", {{"baseUrl", ArgType::text}}, CommandKind::asynchronous, not_available("update_check")});
    table.add({"update_install",
               {{"build",
                 ArgType::object,
                 {{"version", ArgType::text},
                  {"notes", ArgType::nullable_text},
                  {"url", ArgType::text},
                  {"sha256", ArgType::text},
                  {"bytes", ArgType::integer}}}},
               CommandKind::asynchronous,
               not_available("update_install")});
}

}  // namespace orv::update
