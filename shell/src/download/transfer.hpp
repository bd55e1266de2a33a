#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/shell_store.hpp"

namespace orv::download {

// What to fetch and how to check it. `key` names the transfer in progress
// events and in the cancel set; file names come from the identifiers.
struct DownloadRequest {
    std::string key;
    std::string item_id;
    std::string version_id;
    std::string artifact_id;
    std::string url;
    std::optional<std::string> thumbnail_url;
    std::int64_t total_bytes = 0;  // for progress figures only
    std::string checksum_sha256;   // compared as exact text with lowercase hex
    std::string mime;
    std::string filename;
};

enum class Phase { connecting, downloading, verifying, storing };
std::string_view phase_name(Phase phase);

struct Progress {
    Phase phase = Phase::connecting;
    std::int64_t bytes_done = 0;
    std::int64_t total_bytes = 0;
};

// Called on the transfer's own thread, once per phase change and once per
// received chunk.
using ProgressSink = std::function<void(const Progress&)>;

struct DownloadOutcome {
    store::StoredBlob blob;
    std::optional<std::string> thumbnail_handle;
};

Json to_json(const DownloadOutcome& outcome);

// Streams the artifact into "{stem}.part" in the blob folder (resuming what an
// earlier cancelled or interrupted call left), verifies the SHA-256 of what is
// on disk, renames it to "{stem}.bin", fetches the thumbnail and records the
// row. A file whose checksum differs is never stored. Blocks; run it off the
// main thread.
Result<DownloadOutcome> download_artifact(store::ShellStore& store, const DownloadRequest& request,
                                          const ProgressSink& progress);

}  // namespace orv::download
