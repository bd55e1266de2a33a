/*
 * Ties the window events, the store of picked files and the hash together as one command. Picking
 * files fills the store, destroying a window empties its part, and the command handler looks a
 * file up under the calling window's label before it hashes it. Progress goes out as events while
 * the handler is still running.
 */
#include "upload/commands.hpp"

#include <memory>

#include "bridge/events.hpp"
#include "platform/gtk_window.hpp"
#include "upload/chosen_file_hash.hpp"
#include "upload/chosen_files.hpp"

namespace orv::upload {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

namespace {

constexpr std::string_view progress_event = "file-hash-progress";

}  // namespace

void register_upload_commands(bridge::CommandTable& table, ShellContext& context) {
    // The two window callbacks and the command handler each hold a share, so the store outlives
    // this function.
    auto chosen = std::make_shared<ChosenFiles>();
    context.windows.on_files_chosen(
        [chosen](const std::string& label, const std::vector<std::filesystem::path>& paths) {
            chosen->remember(label, paths);
        });
    context.windows.on_destroyed([chosen](const std::string& label) { chosen->forget(label); });

    table.add_event(
        {std::string(progress_event),
         shape::object({{"name", shape::text()}, {"size", shape::integer()}, {"hashedBytes", shape::integer()}})});
    // A file read through the transfer lane: hashing a master of several
    // gigabytes takes seconds, and its reads are file work like a download's.
    table.add(
        {"sha256_file",
         {{"name", ArgType::text}, {"size", ArgType::integer}},
         shape::text(),
         CommandKind::transfer,
         [chosen, &events = context.events](const Args& args, const Caller& caller) -> Result<Json> {
             const std::string name = args.text("name");
             const std::int64_t size = args.integer("size");
             // A negative size is turned away before the cast, which would make -1 a huge unsigned
             // number.
             const auto path =
                 size < 0 ? std::nullopt : chosen->find(caller.window_label, name, static_cast<std::uint64_t>(size));
             if (!path) return fail("the file " + name + " was not chosen in this window");
             // Each event repeats the name and size from the call, so a page can tell which file
             // it concerns.
             auto digest = sha256_of_chosen_file(*path, static_cast<std::uint64_t>(size), [&](std::uint64_t hashed) {
                 events.emit_soon(progress_event, Json{{"name", name}, {"size", size}, {"hashedBytes", hashed}});
             });
             if (!digest) return digest.error();
             return Json(*digest);
         }});
}

}  // namespace orv::upload
