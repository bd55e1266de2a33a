/*
 * Puts two commands and one event into the command table. One command turns a page's request
 * object into a download request, runs the transfer to its end and answers with the outcome as
 * JSON, and meanwhile its progress reports pass a throttle on their way to the pages. The other
 * only records a key in the store's cancel set. The declared shapes and the values built here are
 * kept in step by hand, so a field changed in one place must change in the other.
 */
#include "download/commands.hpp"

#include "bridge/events.hpp"
#include "download/progress_throttle.hpp"
#include "download/transfer.hpp"
#include "store/commands.hpp"
#include "store/shell_store.hpp"

namespace orv::download {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
using bridge::Param;
namespace shape = bridge::shape;

namespace {

// A progress bar moves smoothly at a handful of updates a second.
constexpr auto progress_interval = std::chrono::milliseconds(200);

constexpr std::string_view progress_event = "download-progress";

// The words come from the same phase_name that fills the events, so the declared set and the
// emitted text cannot differ in spelling. A phase missing from this list would be emitted but not
// declared.
bridge::Shape phase_words() {
    std::vector<std::string> words;
    for (const auto phase : {Phase::connecting, Phase::downloading, Phase::verifying, Phase::storing}) {
        words.emplace_back(phase_name(phase));
    }
    return bridge::shape::one_of(std::move(words));
}

// Each name and getter here pairs with an entry of the parameter list in
// register_download_commands. Only the thumbnail address may be null.
DownloadRequest request_from(const Args& args) {
    return DownloadRequest{
        .key = args.text("key"),
        .item_id = args.text("itemId"),
        .version_id = args.text("versionId"),
        .artifact_id = args.text("artifactId"),
        .url = args.text("url"),
        .thumbnail_url = args.nullable_text("thumbnailUrl"),
        .total_bytes = args.integer("totalBytes"),
        .checksum_sha256 = args.text("checksumSha256"),
        .mime = args.text("mime"),
        .filename = args.text("filename"),
    };
}

}  // namespace

void register_download_commands(bridge::CommandTable& table, ShellContext& context) {
    const std::vector<Param> request = {
        {"key", ArgType::text},           {"itemId", ArgType::text},
        {"versionId", ArgType::text},     {"artifactId", ArgType::text},
        {"url", ArgType::text},           {"thumbnailUrl", ArgType::nullable_text},
        {"totalBytes", ArgType::integer}, {"checksumSha256", ArgType::text},
        {"mime", ArgType::text},          {"filename", ArgType::text},
    };
    table.add_event({std::string(progress_event), shape::object({{"key", shape::text()},
                                                                 {"phase", phase_words()},
                                                                 {"bytesDone", shape::integer()},
                                                                 {"totalBytes", shape::integer()}})});
    table.add(
        {"download_artifact",
         {{"request", ArgType::object, request}},
         shape::object({{"blob", store::stored_blob_shape()}, {"thumbnailHandle", shape::or_null(shape::text())}}),
         CommandKind::transfer,
         [&store = context.store, &events = context.events](const Args& args, const Caller&) -> Result<Json> {
             const DownloadRequest request = request_from(args.object("request"));
             // One throttle for each call, so two transfers running together do not use up each
             // other's interval.
             ProgressThrottle throttle(progress_interval);
             auto outcome = download_artifact(store, request, [&](const Progress& progress) {
                 // A refused report is dropped, not queued: the page next hears of this transfer
                 // when a later report passes.
                 if (!throttle.admits(progress, ProgressThrottle::Clock::now())) return;
                 // The key goes along so that a page can tell which transfer the event belongs to.
                 events.emit_soon(std::string(progress_event), Json{{"key", request.key},
                                                                    {"phase", phase_name(progress.phase)},
                                                                    {"bytesDone", progress.bytes_done},
                                                                    {"totalBytes", progress.total_bytes}});
             });
             if (!outcome) return outcome.error();
             return to_json(*outcome);
         }});
    table.add({"cancel_download",
               {{"key", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [&store = context.store](const Args& args, const Caller&) -> Result<Json> {
                   // Answers at once with null. It neither checks that a transfer with this key is
                   // running nor waits for one to stop.
                   store.cancel_set().add(args.text("key"));
                   return Json();
               }});
}

}  // namespace orv::download
