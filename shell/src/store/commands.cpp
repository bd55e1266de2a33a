#include "store/commands.hpp"

#include "store/blob_files.hpp"
#include "store/shell_store.hpp"

namespace orv::store {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;

void register_store_commands(bridge::CommandTable& table, ShellContext& context) {
    ShellStore& store = context.store;
    table.add({"blob_list", {}, CommandKind::immediate, [&store](const Args&, const Caller&) -> Result<Json> {
                   auto rows = list_present_blobs(store);
                   if (!rows) return rows.error();
                   Json list = Json::array();
                   for (const auto& row : *rows) list.push_back(to_json(row));
                   return list;
               }});
    table.add({"blob_delete",
               {{"handle", ArgType::text}},
               CommandKind::immediate,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   if (auto deleted = delete_blob(store, args.text("handle"), log_to_stderr); !deleted) {
                       return deleted.error();
                   }
                   return Json();
               }});
    table.add({"blob_delete_item",
               {{"itemId", ArgType::text}},
               CommandKind::record,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   auto purge = delete_item_files(store, args.text("itemId"));
                   if (!purge) return purge.error();
                   return to_json(*purge);
               }});
    table.add({"state_read", {}, CommandKind::record, [&store](const Args&, const Caller&) -> Result<Json> {
                   auto state = store.read_state();
                   if (!state) return state.error();
                   return *state ? Json(**state) : Json();
               }});
    table.add({"state_write",
               {{"json", ArgType::text}},
               CommandKind::record,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   if (auto written = store.write_state(args.text("json")); !written) return written.error();
                   return Json();
               }});
}

}  // namespace orv::store
