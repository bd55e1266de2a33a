#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/shell_store.hpp"

namespace orv::store {

struct LocalPurge {
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t files_left = 0;
};

Json to_json(const LocalPurge& purge);

// Where a file that would not delete is reported; standard error in the
// product, a collector in tests.
using DeleteLog = std::function<void(const std::string& line)>;
void log_to_stderr(const std::string& line);

// Lists the rows whose file is there, forgetting those whose file has gone.
Result<std::vector<StoredBlob>> list_present_blobs(ShellStore& store);

// Forgets the row, then deletes the file and the thumbnail beside it; files
// that will not delete are logged, never failed.
Status delete_blob(ShellStore& store, const std::string& handle, const DeleteLog& log);

// Forgets the item's rows, then deletes every file in the blob folder named
// for the item, including thumbnails and interrupted transfers.
Result<LocalPurge> delete_item_files(ShellStore& store, const std::string& item_id);

// Deletes every ".part" in the blob folder whose name no transfer can resume
// from, because it was given before names became unambiguous; files that will
// not delete are logged. Current partials are never touched, so it may run
// beside transfers. Blocks on the folder; run it off the main thread.
void remove_unresumable_partials(const std::filesystem::path& blob_dir, const DeleteLog& log);

// The thumbnail path of a handle: its extension replaced by "thumb.jpg".
std::filesystem::path thumbnail_path(const std::filesystem::path& handle);

}  // namespace orv::store
