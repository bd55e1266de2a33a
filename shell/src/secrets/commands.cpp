#include "secrets/commands.hpp"

#include "platform/sha256.hpp"

namespace orv::secrets {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
using bridge::not_available;

void register_secret_commands(bridge::CommandTable& table, ShellContext&) {
    table.add({"secret_get", {{"key", ArgType::text}}, CommandKind::immediate, not_available("secret_get")});
    table.add({"secret_set",
               {{"key", ArgType::text}, {"value", ArgType::text}},
               CommandKind::immediate,
               not_available("secret_set")});
    table.add({"secret_delete", {{"key", ArgType::text}}, CommandKind::immediate, not_available("secret_delete")});
    table.add({"sha256_hex",
               {{"payload", ArgType::byte_array}},
               CommandKind::immediate,
               [](const Args& args, const Caller&) -> Result<Json> {
                   return Json(platform::sha256_hex(args.bytes("payload")));
               }});
}

}  // namespace orv::secrets
