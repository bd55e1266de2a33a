/*
 * Registers the page-facing commands for stored secrets and for hashing. The three secret commands
 * share one Credentials object, which pairs the keyring with the shell's database, and turn its
 * results into JSON or an error. Hashing needs neither and keeps no state.
 */
#include "secrets/commands.hpp"

#include <memory>

#include "core/identity.hpp"
#include "platform/sha256.hpp"
#include "secrets/credentials.hpp"

namespace orv::secrets {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

namespace {

// Long enough for a slow bus, short enough that a locked keyring does not
// leave the window frozen for long.
constexpr std::chrono::seconds credential_store_timeout{5};

// Turns a Status into a command result: success becomes an empty Json, and a failure passes its
// error on.
Result<Json> nothing(const Status& status) {
    if (!status) return status.error();
    return Json();
}

}  // namespace

// Credentials keeps a reference to context.store, and the handlers keep Credentials alive, so the
// store must outlive the table's handlers.
void register_secret_commands(bridge::CommandTable& table, ShellContext& context) {
    // Shared by the three commands, which the credential lane runs one at a time.
    auto store = std::make_shared<Credentials>(
        platform::SecretStore(std::string(identity::app_id), credential_store_timeout), context.store);
    table.add({"secret_get",
               {{"key", ArgType::text}},
               shape::or_null(shape::text()),
               CommandKind::credential,
               [store](const Args& args, const Caller&) -> Result<Json> {
                   // There are two layers to unwrap: an error means the lookup failed, while an
                   // empty optional means no usable secret and reaches the page as null.
                   auto value = store->get(args.text("key"));
                   if (!value) return value.error();
                   return *value ? Json(**value) : Json();
               }});
    table.add({"secret_set",
               {{"key", ArgType::text}, {"value", ArgType::text}},
               shape::nothing(),
               CommandKind::credential,
               [store](const Args& args, const Caller&) -> Result<Json> {
                   return nothing(store->set(args.text("key"), args.text("value")));
               }});
    // An error here can still mean the deletion was remembered and will be retried; until then
    // secret_get answers null.
    table.add({"secret_delete",
               {{"key", ArgType::text}},
               shape::nothing(),
               CommandKind::credential,
               [store](const Args& args, const Caller&) -> Result<Json> {
                   return nothing(store->remove(args.text("key")));
               }});
    // Immediate rather than credential, since it never touches the keyring.
    table.add({"sha256_hex",
               {{"payload", ArgType::byte_array}},
               shape::text(),
               CommandKind::immediate,
               [](const Args& args, const Caller&) -> Result<Json> {
                   return Json(platform::sha256_hex(args.bytes("payload")));
               }});
}

}  // namespace orv::secrets
