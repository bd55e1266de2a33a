#include "update/commands.hpp"

#include <memory>

#include "update/release_key.hpp"
#include "update/signed_offers.hpp"
#include "update/updater.hpp"

namespace orv::update {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;

void register_update_commands(bridge::CommandTable& table, ShellContext& context) {
    auto offers = std::make_shared<SignedOffers>();
    table.add({"update_check",
               {{"baseUrl", ArgType::text}},
               CommandKind::update,
               [offers](const Args& args, const Caller&) -> Result<Json> {
                   auto check = check_for_update(args.text("baseUrl"), release_public_key);
                   if (check.build) offers->remember(*check.build);
                   return to_json(check);
               }});
    table.add({"update_install",
               {{"build",
                 ArgType::object,
                 {{"version", ArgType::text},
                  {"notes", ArgType::nullable_text},
                  {"url", ArgType::text},
                  {"sha256", ArgType::text},
                  {"bytes", ArgType::integer}}}},
               CommandKind::update,
               [offers, local_data_dir = context.local_data_dir](const Args& args, const Caller&) -> Result<Json> {
                   const Args build = args.object("build");
                   const PublishedBuild published{
                       .version = build.text("version"),
                       .notes = build.nullable_text("notes"),
                       .url = build.text("url"),
                       .sha256 = build.text("sha256"),
                       .bytes = build.integer("bytes"),
                   };
                   if (auto vouched = offers->vouch_for(published); !vouched) return vouched.error();
                   PkexecLauncher launcher;
                   auto outcome = install_update(local_data_dir, published, launcher);
                   if (!outcome) return outcome.error();
                   return to_json(*outcome);
               }});
}

}  // namespace orv::update
