#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/sqlite.hpp"

namespace orv::store {

struct StoredBlob {
    std::string item_id;
    std::string version_id;
    std::string artifact_id;
    std::string handle;
    std::int64_t size_bytes = 0;
    std::string checksum_sha256;
    std::string mime;
    std::string filename;
    std::string verified_at;
};

Json to_json(const StoredBlob& blob);

// Keys of cancelled transfers. Each operation takes the lock for one insert,
// removal or membership test, never across a transfer.
class CancelSet {
  public:
    void add(const std::string& key);
    void remove(const std::string& key);
    [[nodiscard]] bool contains(const std::string& key) const;

  private:
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_keys;
};

// The one store of the process: the blob folder, the database behind the
// store lock, and the cancel set. Created at start-up and never replaced.
class ShellStore {
  public:
    // Creates the data folder and "blobs" (failures ignored: the first download
    // reports them), then opens "presenter.db" in WAL mode with its schema.
    static Result<std::unique_ptr<ShellStore>> open(const std::filesystem::path& local_data_dir);

    [[nodiscard]] const std::filesystem::path& blob_dir() const { return m_blob_dir; }
    CancelSet& cancel_set() { return m_cancel_set; }

    // Upsert by handle: a known handle keeps its identity, media type and file
    // name and takes the new size, checksum and verification time.
    Status record_blob(const StoredBlob& blob);
    // Newest verification first.
    Result<std::vector<StoredBlob>> list_blobs();
    Status forget_blob(const std::string& handle);
    Status forget_item(const std::string& item_id);

    Result<std::optional<std::string>> read_state();
    Status write_state(const std::string& json);

    // Credentials the keyring kept when asked to delete them, by account, to
    // delete once it answers again.
    Status remember_pending_deletion(const std::string& account);
    Status forget_pending_deletion(const std::string& account);
    Result<std::vector<std::string>> pending_deletions();

  private:
    struct Statements;
    ShellStore(std::filesystem::path blob_dir, Database db, std::unique_ptr<Statements> statements);
    // Under the store lock.
    Status run_record(const StoredBlob& blob);
    Status run_on_account(const char* sql, const std::string& account);

    std::filesystem::path m_blob_dir;
    std::mutex m_lock;
    Database m_db;
    std::unique_ptr<Statements> m_statements;
    CancelSet m_cancel_set;

  public:
    ~ShellStore();
};

}  // namespace orv::store
