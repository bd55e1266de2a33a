#include "store/blob_files.hpp"

#include <iostream>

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

void log_to_stderr(const std::string& line) { std::cerr << line << '\n'; }

fs::path thumbnail_path(const fs::path& handle) {
    fs::path thumb = handle;
    thumb.replace_extension("thumb.jpg");
    return thumb;
}

Result<std::vector<StoredBlob>> list_present_blobs(ShellStore& store) {
    auto rows = store.list_blobs();
    if (!rows) return rows.error();
    for (const auto& row : *rows) {
        std::error_code error;
        const auto status = fs::status(row.handle, error);
        if (error || !fs::exists(status)) {
            if (auto forgotten = store.forget_blob(row.handle); !forgotten) return forgotten.error();
        }
    }
    return store.list_blobs();
}

Status delete_blob(ShellStore& store, const std::string& handle, const DeleteLog& log) {
    if (auto forgotten = store.forget_blob(handle); !forgotten) return forgotten;
    remove_logged(handle, log);
    remove_logged(thumbnail_path(handle), log);
    return {};
}

Result<LocalPurge> delete_item_files(ShellStore& store, const std::string& item_id) {
    if (auto forgotten = store.forget_item(item_id); !forgotten) return forgotten.error();
    const std::string prefix = safe_segment(item_id) + "-";
    LocalPurge purge;
    std::error_code error;
    fs::directory_iterator entries(store.blob_dir(), error);
    if (error) return purge;
    for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(error)) {
        if (error) break;
        const fs::directory_entry& entry = *it;
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        std::error_code size_error;
        const bool regular = entry.is_regular_file(size_error) && !entry.is_symlink(size_error);
        const std::int64_t size = regular ? static_cast<std::int64_t>(entry.file_size(size_error)) : 0;
        std::error_code remove_error;
        const bool removed = fs::remove(entry.path(), remove_error);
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
