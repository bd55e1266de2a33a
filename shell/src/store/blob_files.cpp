/*
 * Keeps the store's blob rows and the files on disk in step, taking filesystem failures as error
 * codes. Where an operation touches both, the row is forgotten first, and a failure there stops it
 * before a file is deleted. After that, a file that will not go is logged or counted, not turned
 * into an error.
 */
#include "store/blob_files.hpp"

#include <iostream>
#include <set>

#include "store/segment.hpp"

namespace fs = std::filesystem;

namespace orv::store {
namespace {

void remove_logged(const fs::path& path, const DeleteLog& log) {
    std::error_code error;
    fs::remove(path, error);
    // fs::remove reports a missing file as success (false), so any error here
    // is a real refusal.
    if (error) log("[presenter] could not delete " + path.string() + ": " + error.message());
}

}  // namespace

Json to_json(const LocalPurge& purge) {
    return Json{{"files", purge.files}, {"bytes", purge.bytes}, {"filesLeft", purge.files_left}};
}

void log_to_stderr(const std::string& line) {
    std::cerr << line << '\n';
}

fs::path thumbnail_path(const fs::path& handle) {
    fs::path thumb = handle;
    // replace_extension supplies the dot itself: clip.mp4 becomes clip.thumb.jpg.
    thumb.replace_extension("thumb.jpg");
    return thumb;
}

Result<std::vector<StoredBlob>> list_present_blobs(ShellStore& store) {
    auto rows = store.list_blobs();
    if (!rows) return rows.error();
    std::vector<StoredBlob> present;
    present.reserve(rows->size());
    for (auto& row : *rows) {
        std::error_code error;
        const auto status = fs::status(row.handle, error);
        if (error || !fs::exists(status)) {
            // A row that cannot be forgotten fails the whole listing rather than giving a partial
            // one.
            if (auto forgotten = store.forget_blob(row.handle); !forgotten) return forgotten.error();
        } else {
            present.push_back(std::move(row));
        }
    }
    return present;
}

Status delete_blob(ShellStore& store, const std::string& handle, const DeleteLog& log) {
    if (auto forgotten = store.forget_blob(handle); !forgotten) return forgotten;
    remove_logged(handle, log);
    remove_logged(thumbnail_path(handle), log);
    return {};
}

void remove_unresumable_partials(const fs::path& blob_dir, const DeleteLog& log) {
    // It is unspecified whether a directory iterator still shows files deleted during its walk, so
    // the paths are collected first.
    std::vector<fs::path> stale;
    std::error_code error;
    fs::directory_iterator entries(blob_dir, error);
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error)) {
        const fs::path& path = it->path();
        std::error_code type_error;
        if (path.extension() == ".part" && !is_blob_stem(path.stem().string()) && it->is_regular_file(type_error)) {
            stale.push_back(path);
        }
    }
    for (const auto& path : stale) remove_logged(path, log);
}

Result<LocalPurge> delete_item_files(ShellStore& store, const std::string& item_id) {
    // Read before forget_item, since the handles are needed below once the rows are gone.
    auto rows = store.list_blobs();
    if (!rows) return rows.error();
    if (auto forgotten = store.forget_item(item_id); !forgotten) return forgotten.error();

    // Files stored before names became unambiguous are known only by their
    // rows; the rest by their names.
    std::set<fs::path> named;
    for (const auto& row : *rows) {
        const fs::path handle(row.handle);
        // Only files directly in the blob folder are deleted; a row whose handle lies elsewhere
        // adds nothing.
        if (row.item_id != item_id || handle.parent_path() != store.blob_dir()) continue;
        named.insert(handle);
        named.insert(thumbnail_path(handle));
    }
    const std::string prefix = item_file_prefix(item_id);
    std::error_code error;
    fs::directory_iterator entries(store.blob_dir(), error);
    for (auto it = fs::begin(entries); !error && it != fs::end(entries); it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix)) named.insert(it->path());
    }

    LocalPurge purge;
    for (const auto& path : named) {
        std::error_code status_error;
        // Looks at a link itself, not its target, so a dangling link is still found and removed.
        const auto status = fs::symlink_status(path, status_error);
        if (status_error || !fs::exists(status)) continue;
        std::error_code size_error;
        // The size has to be read before the file goes. A failed file_size returns a value that is
        // no size, which is why size_error is checked before adding it.
        const std::int64_t size =
            fs::is_regular_file(status) ? static_cast<std::int64_t>(fs::file_size(path, size_error)) : 0;
        std::error_code remove_error;
        // With neither an error nor a removal, the file went by other means after the check above,
        // so it is not counted.
        const bool removed = fs::remove(path, remove_error);
        if (remove_error) {
            ++purge.files_left;
        } else if (removed) {
            ++purge.files;
            purge.bytes += size_error ? 0 : size;
        }
    }
    return purge;
}

}  // namespace orv::store
