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

// The same list as JSON text, written straight out: the list of a large library
// is long enough that building its tree first held the main loop as long again.
std::string to_json_text(const std::vector<StoredBlob>& blobs);

struct StateParts {
    std::optional<std::string> catalogue = std::nullopt;
    std::optional<std::string> library = std::nullopt;
    std::optional<std::string> accounts = std::nullopt;
};

struct StoredState {
    StateParts parts;
    std::optional<std::string> record;
};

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

    // The record of the laptop's library, kept by the page in these parts so
    // that a write during a mirror does not carry the catalogue. Each part is
    // the JSON text the page wrote, refused when it is not JSON, so it can be
    // handed back as it is. `record` is the single text of earlier builds,
    // read only while no part has been written and dropped once all have.
    Result<StoredState> read_state();
    // Replaces the parts given, all of them or none; a part not given keeps its text.
    Status write_state(const StateParts& changed);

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
