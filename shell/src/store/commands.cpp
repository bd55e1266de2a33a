/*
 * Makes the store reachable from the page as five commands: listing blobs, deleting one blob or
 * all of an item's, and reading and writing the saved state. Each handler calls the store or the
 * blob file functions and passes a failure back as the error of its Result. The blob list and the
 * state are sent as ready-made JSON text through raw_json; the other answers are Json values.
 */
#include "store/commands.hpp"

#include "bridge/raw_json.hpp"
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

namespace {

// The parts are JSON the page wrote (the store refuses anything else), so they
// are spliced in as they are; the single record of earlier builds was never
// checked and goes as text.
std::string state_answer(const StoredState& state) {
    // Returns a view into the caller's string, so the state has to outlive it; an absent part
    // becomes the bare word null, which is valid JSON in its place.
    const auto part = [](const std::optional<std::string>& text) -> std::string_view {
        return text ? std::string_view(*text) : std::string_view("null");
    };
    // Dumping as a Json string adds quotes and escapes, so a record {"a":1} arrives as text where
    // a part with the same characters arrives as an object. The replace handler puts U+FFFD for
    // bytes that are not UTF-8, on which dump would otherwise throw.
    const std::string record =
        state.record ? Json(*state.record).dump(-1, ' ', false, Json::error_handler_t::replace) : "null";
    std::string answer = R"({"catalogue":)";
    answer += part(state.parts.catalogue);
    answer += R"(,"library":)";
    answer += part(state.parts.library);
    answer += R"(,"accounts":)";
    answer += part(state.parts.accounts);
    answer += R"(,"record":)";
    answer += record;
    answer += '}';
    return answer;
}

}  // namespace

void register_store_commands(bridge::CommandTable& table, ShellContext& context) {
    // The handlers hold a reference to this store after the function returns, so it has to outlive
    // the table.
    ShellStore& store = context.store;
    table.add({"blob_list",
               {},
               shape::array_of(stored_blob_shape()),
               CommandKind::immediate,
               [&store](const Args&, const Caller&) -> Result<Json> {
                   auto rows = list_present_blobs(store);
                   if (!rows) return rows.error();
                   return bridge::raw_json(to_json_text(*rows));
               }});
    table.add({"blob_delete",
               {{"handle", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   // Fails only when the row cannot be forgotten; a file that will not delete is
                   // written to standard error and the page still gets success.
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
             // An error means the rows could not be read or forgotten. Files that would not delete
             // are no error here but come back as filesLeft, so a caller has to look at that
             // count.
             if (!purge) return purge.error();
             return to_json(*purge);
         }});
    table.add({"state_read",
               {},
               shape::object({{"catalogue", shape::or_null(shape::json())},
                              {"library", shape::or_null(shape::json())},
                              {"accounts", shape::or_null(shape::json())},
                              {"record", shape::or_null(shape::text())}}),
               CommandKind::record,
               [&store](const Args&, const Caller&) -> Result<Json> {
                   auto state = store.read_state();
                   if (!state) return state.error();
                   return bridge::raw_json(state_answer(*state));
               }});
    table.add({"state_write",
               {{"catalogue", ArgType::nullable_text},
                {"library", ArgType::nullable_text},
                {"accounts", ArgType::nullable_text}},
               shape::nothing(),
               CommandKind::record,
               [&store](const Args& args, const Caller&) -> Result<Json> {
                   // The three parts go to the store in one call, so the page gets a single answer
                   // for them.
                   const StateParts changed{.catalogue = args.nullable_text("catalogue"),
                                            .library = args.nullable_text("library"),
                                            .accounts = args.nullable_text("accounts")};
                   if (auto written = store.write_state(changed); !written) return written.error();
                   return Json();
               }});
}

}  // namespace orv::store
