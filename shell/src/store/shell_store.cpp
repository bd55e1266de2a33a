/*
 * Keeps one database row per stored file and turns the list of rows into JSON. open() makes the
 * folder, the connection, the tables and four prepared statements, in that order, and the row
 * calls then reuse those statements. A statement carries its bindings and its position between
 * calls, so each database call holds m_lock from start to end. Forgetting a blob or an item here
 * removes rows and leaves the files alone. Cancelled keys live in memory behind a mutex of their
 * own, so testing one does not wait for the database.
 */
#include "store/shell_store.hpp"

#include <algorithm>

namespace orv::store {
namespace {

// Runs at every open, so each statement has to be harmless when its table is already there. IF NOT
// EXISTS keeps an existing table as it is: a column changed here does not reach a database made
// before the change. The CHECK on id limits app_state to a single row, and the CHECK on name
// limits app_state_parts to three, which lets a count of 3 mean that every part is written.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS blobs (
  handle TEXT PRIMARY KEY,
  item_id TEXT NOT NULL,
  version_id TEXT NOT NULL,
  artifact_id TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  checksum_sha256 TEXT NOT NULL,
  mime TEXT NOT NULL,
  filename TEXT NOT NULL,
  verified_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS blobs_item ON blobs (item_id);
CREATE TABLE IF NOT EXISTS app_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS app_state_parts (
  name TEXT PRIMARY KEY CHECK (name IN ('catalogue', 'library', 'accounts')),
  json TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS pending_secret_deletions (
  account TEXT PRIMARY KEY
);
)sql";

// list_blobs reads these columns by position, 0 to 8, in the order of the StoredBlob members, so a
// change here has to be made there too. verified_at is text and is compared as text: "300" comes
// before "200", which is newest first as long as the values have equal length.
constexpr const char* list_sql =
    "SELECT item_id, version_id, artifact_id, handle, size_bytes, checksum_sha256, mime, filename, verified_at "
    "FROM blobs ORDER BY verified_at DESC";
// The handle comes first here, unlike in the list, and run_record binds by these numbers.
// "excluded" is the row that met the conflict, so the three columns named after SET take its
// values.
constexpr const char* record_sql =
    "INSERT INTO blobs (handle, item_id, version_id, artifact_id, size_bytes, checksum_sha256, mime, filename, "
    "verified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(handle) DO UPDATE SET "
    "size_bytes = excluded.size_bytes, checksum_sha256 = excluded.checksum_sha256, "
    "verified_at = excluded.verified_at";
constexpr const char* forget_blob_sql = "DELETE FROM blobs WHERE handle = ?1";
// Takes the rows of every version and artifact of the item; the blobs_item index finds them
// without reading the whole table.
constexpr const char* forget_item_sql = "DELETE FROM blobs WHERE item_id = ?1";

// Every commit reaches the disk before it returns, except a file's row (below).
constexpr const char* fully_synced = "PRAGMA synchronous = FULL";
constexpr const char* synced_later = "PRAGMA synchronous = NORMAL";

// Answers null for a statement that was prepared. The pointer leads into the result passed in, so
// it is good only while that result lives.
const Error* error_of(const Result<Statement>& prepared) {
    return prepared ? nullptr : &prepared.error();
}

}  // namespace

// Prepared once in open() and reused, because these run for each file or each listing.
struct ShellStore::Statements {
    Statement list;
    Statement record;
    Statement forget_blob;
    Statement forget_item;
};

namespace {

// Text that needs no escape and is valid UTF-8 as it stands goes as it is;
// anything else is written by the JSON library, which escapes it and replaces
// what is not UTF-8.
void append_json_string(std::string& out, const std::string& text) {
    // The cast matters where char is signed: byte 0xc3 would be negative there instead of 195.
    // Bytes from 0x7f up take the slower path even when they form valid UTF-8, so no decoding is
    // needed here.
    const bool plain = std::ranges::all_of(text, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

}  // namespace

std::string to_json_text(const std::vector<StoredBlob>& blobs) {
    std::string out = "[";
    // The name is raw JSON that brings its own comma or brace, its quotes and its colon. Only the
    // value is escaped.
    const auto field = [&out](std::string_view name, const std::string& value) {
        out += name;
        append_json_string(out, value);
    };
    for (const auto& blob : blobs) {
        // The text is one character long, just "[", until the first blob is written, so the first
        // gets no comma and each later one does.
        if (out.size() > 1) out += ',';
        field(R"({"itemId":)", blob.item_id);
        field(R"(,"versionId":)", blob.version_id);
        field(R"(,"artifactId":)", blob.artifact_id);
        field(R"(,"handle":)", blob.handle);
        out += R"(,"sizeBytes":)";
        out += std::to_string(blob.size_bytes);
        field(R"(,"checksumSha256":)", blob.checksum_sha256);
        field(R"(,"mime":)", blob.mime);
        field(R"(,"filename":)", blob.filename);
        field(R"(,"verifiedAt":)", blob.verified_at);
        out += '}';
    }
    out += ']';
    return out;
}

// Uses the same keys as to_json_text; a field added to one has to be added to the other, or the
// two answers differ.
Json to_json(const StoredBlob& blob) {
    return Json{{"itemId", blob.item_id}, {"versionId", blob.version_id}, {"artifactId", blob.artifact_id},
                {"handle", blob.handle},  {"sizeBytes", blob.size_bytes}, {"checksumSha256", blob.checksum_sha256},
                {"mime", blob.mime},      {"filename", blob.filename},    {"verifiedAt", blob.verified_at}};
}

// Adding a key twice keeps one entry, so a single remove clears it.
void CancelSet::add(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_keys.insert(key);
}

void CancelSet::remove(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_keys.erase(key);
}

bool CancelSet::contains(const std::string& key) const {
    const std::lock_guard lock(m_mutex);
    return m_keys.contains(key);
}

ShellStore::ShellStore(std::filesystem::path blob_dir, Database db, std::unique_ptr<Statements> statements)
    : m_blob_dir(std::move(blob_dir)), m_db(std::move(db)), m_statements(std::move(statements)) {}

ShellStore::~ShellStore() {
    // Statements must be finalised before their connection closes.
    m_statements.reset();
}

Result<std::unique_ptr<ShellStore>> ShellStore::open(const std::filesystem::path& local_data_dir) {
    std::error_code ignored;
    const auto blob_dir = local_data_dir / "blobs";
    std::filesystem::create_directories(blob_dir, ignored);
    std::filesystem::create_directories(local_data_dir, ignored);

    auto db = Database::open(local_data_dir / "presenter.db");
    if (!db) return db.error();
    // A file that is not a database fails here rather than being replaced.
    if (auto wal = db->exec("PRAGMA journal_mode = WAL"); !wal) return wal.error();
    // SQLite keeps this setting per connection and not in the file, so it is set again at every
    // open.
    if (auto synced = db->exec(fully_synced); !synced) return synced.error();
    // The tables must exist before the statements below are prepared, since SQLite looks up table
    // names while preparing.
    if (auto created = db->exec(schema); !created) return created.error();

    auto list = db->prepare(list_sql);
    auto record = db->prepare(record_sql);
    auto forget_blob = db->prepare(forget_blob_sql);
    auto forget_item = db->prepare(forget_item_sql);
    // The first failure in this order is the one reported. On an early return the locals are
    // destroyed in reverse order, so the statements are finalised before the connection closes.
    for (const Error* failed : {error_of(list), error_of(record), error_of(forget_blob), error_of(forget_item)}) {
        if (failed != nullptr) return *failed;
    }
    auto statements =
        std::make_unique<Statements>(Statements{std::move(list).value(), std::move(record).value(),
                                                std::move(forget_blob).value(), std::move(forget_item).value()});
    // Moving the Database passes on the same connection pointer, so the statements prepared on it
    // stay usable.
    return std::unique_ptr<ShellStore>(new ShellStore(blob_dir, std::move(db).value(), std::move(statements)));
}

Status ShellStore::record_blob(const StoredBlob& blob) {
    // The lock covers the relaxed setting as well as the insert. The setting belongs to the shared
    // connection, so a state write slipping in between would commit without waiting for the disk.
    const std::lock_guard lock(m_lock);
    // A mirror records a row per file, and waiting for the disk on each one
    // held every transfer back. The journal is written in order, so the next
    // fully synced commit (the state record that names the file, a removal)
    // takes this row to the disk with it; a power cut before then can lose only
    // the row, and a verified file without a row is fetched again.
    if (auto relaxed = m_db.exec(synced_later); !relaxed) return relaxed;
    // The outcome is kept, not returned at once, so that full syncing comes back after a failed
    // insert too.
    Status recorded = run_record(blob);
    // A failure here is answered even when the row was written, so an error from record_blob does
    // not prove that the row is absent.
    if (auto restored = m_db.exec(fully_synced); !restored) return restored;
    return recorded;
}

// The caller already holds m_lock. Taking it here as well would deadlock, as std::mutex cannot be
// locked twice by one thread.
Status ShellStore::run_record(const StoredBlob& blob) {
    auto& stmt = m_statements->record;
    stmt.bind(1, blob.handle);
    stmt.bind(2, blob.item_id);
    stmt.bind(3, blob.version_id);
    stmt.bind(4, blob.artifact_id);
    stmt.bind(5, blob.size_bytes);
    stmt.bind(6, blob.checksum_sha256);
    stmt.bind(7, blob.mime);
    stmt.bind(8, blob.filename);
    stmt.bind(9, blob.verified_at);
    return stmt.run();
}

// Copies every row out before the lock is released, so callers can work through the list while
// others write.
Result<std::vector<StoredBlob>> ShellStore::list_blobs() {
    const std::lock_guard lock(m_lock);
    auto& stmt = m_statements->list;
    std::vector<StoredBlob> rows;
    while (true) {
        auto stepped = stmt.step();
        if (!stepped) return stepped.error();
        if (!*stepped) break;
        rows.push_back(StoredBlob{stmt.column_text(0), stmt.column_text(1), stmt.column_text(2), stmt.column_text(3),
                                  stmt.column_int(4), stmt.column_text(5), stmt.column_text(6), stmt.column_text(7),
                                  stmt.column_text(8)});
    }
    stmt.reset();
    return rows;
}

// A handle without a row is no error: the DELETE matches nothing and still succeeds.
Status ShellStore::forget_blob(const std::string& handle) {
    const std::lock_guard lock(m_lock);
    m_statements->forget_blob.bind(1, handle);
    return m_statements->forget_blob.run();
}

Status ShellStore::forget_item(const std::string& item_id) {
    const std::lock_guard lock(m_lock);
    m_statements->forget_item.bind(1, item_id);
    return m_statements->forget_item.run();
}

// The account is the primary key, so OR IGNORE makes remembering it a second time do nothing.
Status ShellStore::remember_pending_deletion(const std::string& account) {
    return run_on_account("INSERT OR IGNORE INTO pending_secret_deletions (account) VALUES (?1)", account);
}

Status ShellStore::forget_pending_deletion(const std::string& account) {
    return run_on_account("DELETE FROM pending_secret_deletions WHERE account = ?1", account);
}

Result<std::vector<std::string>> ShellStore::pending_deletions() {
    // Declared before the statement, so the statement is finalised while the lock is still held.
    const std::lock_guard lock(m_lock);
    auto stmt = m_db.prepare("SELECT account FROM pending_secret_deletions ORDER BY account");
    if (!stmt) return stmt.error();
    std::vector<std::string> accounts;
    for (;;) {
        auto stepped = stmt->step();
        if (!stepped) return stepped.error();
        if (!*stepped) return accounts;
        accounts.push_back(stmt->column_text(0));
    }
}

// Pending deletions are few and rare, so their statements are prepared when used.
Status ShellStore::run_on_account(const char* sql, const std::string& account) {
    // Takes the lock itself, so a caller must not hold it. The SQL given needs exactly one
    // parameter, ?1, for the account.
    const std::lock_guard lock(m_lock);
    auto stmt = m_db.prepare(sql);
    if (!stmt) return stmt.error();
    stmt->bind(1, account);
    return stmt->run();
}

}  // namespace orv::store
