/*
 * Runs the store against a real SQLite file in a temporary folder: first opening, reopening,
 * recording, ordering, forgetting and the saved state. Where the store's own calls cannot show or
 * prepare something, a test opens a second connection to the same file. The cancel set and the
 * JSON text of the list are tested without a database.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "store/shell_store.hpp"
#include "store/sqlite.hpp"
#include "temp_dir.hpp"

namespace {

using orv::store::ShellStore;
using orv::store::StoredBlob;
using orv::testing::TempDir;

// Every row made here belongs to the same item and differs only in handle, time and checksum, so
// forgetting "item" takes all of them unless a test changes the id.
StoredBlob blob(const std::string& handle, const std::string& verified_at, const std::string& checksum = "aa") {
    return StoredBlob{"item", "version", "artifact", handle, 10, checksum, "video/mp4", "clip.mp4", verified_at};
}

// Uses a connection of its own. WAL mode is stored in the database file, so a new connection
// reports what the store set.
std::string journal_mode(const std::filesystem::path& db_path) {
    sqlite3* db = nullptr;
    sqlite3_open(db_path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    // Copied into a string at once, because SQLite frees the column's text when the statement is
    // finalised.
    std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

TEST(ShellStore, FirstOpenCreatesFolderBlobsAndDatabaseInWalMode) {
    TempDir temp;
    // Neither folder level exists yet, so open() has to create the whole chain.
    const auto local = temp.path() / "missing" / "com.orvanestudios.presenter";
    auto store = ShellStore::open(local);
    ASSERT_TRUE(store.ok()) << store.error().message;
    EXPECT_TRUE(std::filesystem::is_directory(local / "blobs"));
    EXPECT_EQ((*store)->blob_dir(), local / "blobs");
    EXPECT_TRUE(std::filesystem::is_regular_file(local / "presenter.db"));
    EXPECT_EQ(journal_mode(local / "presenter.db"), "wal");
}

TEST(ShellStore, ReopeningKeepsRowsBecauseTheSchemaIsIdempotent) {
    TempDir temp;
    {
        // This store is closed at the end of the block, so the checks after it read what reached
        // the file and not what an open connection still held.
        auto store = ShellStore::open(temp.path());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE((*store)->record_blob(blob("/h1", "100")).ok());
        ASSERT_TRUE((*store)->write_state({.library = "{}"}).ok());
    }
    auto reopened = ShellStore::open(temp.path());
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    EXPECT_EQ((*reopened)->list_blobs()->size(), 1U);
    EXPECT_EQ((*reopened)->read_state()->parts.library, "{}");
}

TEST(ShellStore, AFileThatIsNotADatabaseFailsAndIsLeftAlone) {
    TempDir temp;
    // The file needs content that is not a database: SQLite takes a file of zero length for a new,
    // empty one and would open it.
    orv::testing::write_file(temp.path() / "presenter.db", std::string(4096, 'x'));
    auto store = ShellStore::open(temp.path());
    ASSERT_FALSE(store.ok());
    EXPECT_TRUE(store.error().message.starts_with("database error: ")) << store.error().message;
    // The unchanged size shows that the file was neither replaced nor emptied.
    EXPECT_EQ(std::filesystem::file_size(temp.path() / "presenter.db"), 4096U);
}

TEST(ShellStore, RerecordingAHandleUpdatesOnlySizeChecksumAndTime) {
    TempDir temp;
    auto store = std::move(ShellStore::open(temp.path()).value());
    ASSERT_TRUE(store->record_blob(blob("/h1", "100", "aa")).ok());
    // Every field but the handle differs from the first row, so a column that the update wrongly
    // took or wrongly kept shows up below.
    StoredBlob again{"other-item", "other-version", "other-artifact", "/h1", 99, "bb", "image/png", "x.png", "200"};
    ASSERT_TRUE(store->record_blob(again).ok());

    const auto rows = store->list_blobs();
    ASSERT_EQ(rows->size(), 1U);
    const auto& row = rows->front();
    EXPECT_EQ(row.item_id, "item");
    EXPECT_EQ(row.version_id, "version");
    EXPECT_EQ(row.artifact_id, "artifact");
    EXPECT_EQ(row.mime, "video/mp4");
    EXPECT_EQ(row.filename, "clip.mp4");
    EXPECT_EQ(row.size_bytes, 99);
    EXPECT_EQ(row.checksum_sha256, "bb");
    EXPECT_EQ(row.verified_at, "200");
}

TEST(ShellStore, ListsNewestVerificationFirstAndForgets) {
    TempDir temp;
    auto store = std::move(ShellStore::open(temp.path()).value());
    // Recorded in the order 100, 300, 200, so neither the order of insertion nor its reverse gives
    // the expected 300, 200, 100.
    ASSERT_TRUE(store->record_blob(blob("/old", "100")).ok());
    ASSERT_TRUE(store->record_blob(blob("/new", "300")).ok());
    StoredBlob other = blob("/other", "200");
    other.item_id = "other";
    ASSERT_TRUE(store->record_blob(other).ok());

    auto rows = store->list_blobs();
    ASSERT_EQ(rows->size(), 3U);
    EXPECT_EQ((*rows)[0].handle, "/new");
    EXPECT_EQ((*rows)[1].handle, "/other");
    EXPECT_EQ((*rows)[2].handle, "/old");

    // "/old" and "/new" both belong to this item, so one call removes two of the three rows.
    ASSERT_TRUE(store->forget_item("item").ok());
    rows = store->list_blobs();
    ASSERT_EQ(rows->size(), 1U);
    ASSERT_TRUE(store->forget_blob("/other").ok());
    EXPECT_TRUE(store->list_blobs()->empty());
}

TEST(ShellStore, StatePartsAreWrittenTogetherAndKeptWhenNotGiven) {
    TempDir temp;
    auto store = std::move(ShellStore::open(temp.path()).value());
    auto empty = store->read_state();
    // A store never written to reads successfully, with nothing in any field.
    EXPECT_FALSE(empty->parts.catalogue || empty->parts.library || empty->parts.accounts || empty->record);

    ASSERT_TRUE(store->write_state({.catalogue = R"({"items":[]})", .library = "{}", .accounts = "{}"}).ok());
    // In a raw string the escape stays six plain characters. Reading it back unchanged below shows
    // that the text is stored as given, not parsed and written out again.
    ASSERT_TRUE(store->write_state({.library = R"({"blobs":{"\u00e9":1}})"}).ok());
    auto read = store->read_state();
    EXPECT_EQ(read->parts.catalogue, R"({"items":[]})");
    EXPECT_EQ(read->parts.library, R"({"blobs":{"\u00e9":1}})");
    EXPECT_EQ(read->parts.accounts, "{}");

    // One part that is not JSON refuses the whole write, so the parts never disagree.
    auto refused = store->write_state({.catalogue = R"({"items":[1]})", .library = "{not json"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "could not store the state: a part is not JSON");
    // The catalogue in the refused call was valid by itself, yet the earlier text must still be
    // there.
    EXPECT_EQ(store->read_state()->parts.catalogue, R"({"items":[]})");
}

TEST(ShellStore, TheSingleRecordOfEarlierBuildsIsReadUntilThePartsAreWrittenThenDropped) {
    TempDir temp;
    auto store = std::move(ShellStore::open(temp.path()).value());
    {
        // The store has no call that writes the old record, so a second connection puts it in. The
        // block closes that connection before the store reads.
        auto db = orv::store::Database::open(temp.path() / "presenter.db");
        ASSERT_TRUE(db->exec(R"(INSERT INTO app_state (id, json) VALUES (1, '{"version":2}'))").ok());
    }
    EXPECT_EQ(store->read_state()->record, R"({"version":2})");
    // The text "null" is valid JSON and counts as a written part, so this one call brings the
    // count to three and drops the old record.
    ASSERT_TRUE(store->write_state({.catalogue = "null", .library = "{}", .accounts = "{}"}).ok());
    auto db = orv::store::Database::open(temp.path() / "presenter.db");
    // Counted in the table itself, because read_state stops looking at the old record once any
    // part exists and so could not show whether it is gone.
    auto left = db->prepare("SELECT COUNT(*) FROM app_state");
    ASSERT_TRUE(left->step().value());
    EXPECT_EQ(left->column_int(0), 0);
}

TEST(CancelSet, AddRemoveContains) {
    orv::store::CancelSet set;
    EXPECT_FALSE(set.contains("i:v"));
    set.add("i:v");
    EXPECT_TRUE(set.contains("i:v"));
    set.remove("i:v");
    EXPECT_FALSE(set.contains("i:v"));
}

}  // namespace

namespace {

// The list written as text reads back as the tree it replaces, escapes and
// replaced bytes included, so the page cannot tell the two apart.
TEST(StoredBlobText, ReadsBackAsTheListItReplaces) {
    // The first path is copied straight through; the next four need the JSON library for quotes
    // and a backslash, control characters, a multi-byte character and a byte that is not UTF-8.
    // The last size is 2^53 - 1, the largest integer a JavaScript number holds without doubt about
    // its neighbours.
    std::vector<StoredBlob> blobs{
        blob("/blobs/plain.bin", "100"),
        blob(R"(/blobs/a "quoted" \ name.bin)", "101"),
        blob("/blobs/line\nbreak\t.bin", "102"),
        blob("/blobs/caf\xc3\xa9.bin", "103"),
        blob("/blobs/broken\xff.bin", "104", "not\x01hex"),
        StoredBlob{"item-9", "v", "a", "/blobs/big.bin", 9'007'199'254'740'991, "bb", "image/jpeg", "p.jpg", "105"},
    };
    orv::Json tree = orv::Json::array();
    for (const auto& stored : blobs) tree.push_back(orv::store::to_json(stored));
    // The library throws on invalid UTF-8 by default, so the broken path needs the same replacing
    // handler that the direct text uses.
    const auto tree_text = tree.dump(-1, ' ', false, orv::Json::error_handler_t::replace);
    // Parsing also proves that the hand-built text is valid JSON, which comparing two strings
    // would not.
    EXPECT_EQ(orv::Json::parse(orv::store::to_json_text(blobs)), orv::Json::parse(tree_text));
    EXPECT_EQ(orv::store::to_json_text({}), "[]");
}

}  // namespace
