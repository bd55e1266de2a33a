#include "store/commands.hpp"

#include "store/blob_files.hpp"
#include "store/shell_store.hpp"

namespace orv::store {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

bridge::Shape stored_blob_shape() {
    return shape::object({{"itemId", shape::text()},
                          {"versionId", shape::text()},
                          {"artifactId", shape::text()},
                          {"handle", shape::text()},
                          {"sizeBytes", shape::integer()},
                          {"checksumSha256", shape::text()},
                          {"mime", shape::text()},
                          {"filename", shape::text()},
                          {"verifiedAt", shape::text()}});
}

void register_store_commands(bridge::CommandTable& table, ShellContext& context) {
    ShellStore& store = context.store;
    table.add({"blob_list",
               {},
               shape::array_of(stored_blob_shape()),
               CommandKind::immediate,
               [&store](const Args&, const Caller&) -> Result<Json> {
                   auto rows = list_present_blobs(store);
                   if (!rows) return rows.error();
                   Json list = Json::array();
                   for (const auto& row : *rows) list.push_back(to_json(row));
                   return list;
               }});
    table.add({"blob_delete",
               {{"handle", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   if (auto deleted = delete_blob(store, args.text("handle"), log_to_stderr); !deleted) {
                       return deleted.error();
                   }
                   return Json();
               }});
    table.add(
        {"blob_delete_item",
         {{"itemId", ArgType::text}},
         shape::object({{"files", shape::integer()}, {"bytes", shape::integer()}, {"filesLeft", shape::integer()}}),
         CommandKind::record,
         [&store](const Args& args, const Caller&) -> Result<Json> {
             auto purge = delete_item_files(store, args.text("itemId"));
             if (!purge) return purge.error();
             return to_json(*purge);
         }});
    table.add({"state_read",
               {},
               shape::or_null(shape::text()),
               CommandKind::record,
               [&store](const Args&, const Caller&) -> Result<Json> {
                   auto state = store.read_state();
                   if (!state) return state.error();
                   return *state ? Json(**state) : Json();
               }});
    table.add({"state_write",
               {{"json", ArgType::text}},
               shape::nothing(),
               CommandKind::record,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   if (auto written = store.write_state(args.text("json")); !written) return written.error();
                   return Json();
               }});
}

}  // namespace orv::store
