/*
 * Checks that listing, deleting and purging keep the blob folder and the database rows in step.
 * Each test opens a new store in a temporary folder, puts files and usually rows in place, calls
 * one function and then looks at both the disk and the rows. Files that cannot be deleted are
 * expected as a line in the log or as a count, not as a failed call.
 */
#include <gtest/gtest.h>

#include "store/blob_files.hpp"
#include "store/segment.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

using orv::store::delete_blob;
using orv::store::delete_item_files;
using orv::store::list_present_blobs;
using orv::store::remove_unresumable_partials;
using orv::store::ShellStore;
using orv::store::StoredBlob;
using orv::testing::TempDir;
using orv::testing::write_file;

class BlobFiles : public ::testing::Test {
  protected:
    void SetUp() override { m_store = std::move(ShellStore::open(m_temp.path()).value()); }

    // Writes a file under its proper name and records a row whose handle is the file's full path.
    // The size is the content's real length, but the checksum is a fixed text not worked out from
    // the content, so no test can rest on it.
    fs::path stored(const std::string& item, const std::string& version, const std::string& content,
                    const std::string& verified_at = "100") {
        fs::path path = m_store->blob_dir() / (orv::store::blob_stem(item, version, "art") + ".bin");
        write_file(path, content);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a path.
        EXPECT_TRUE(
            m_store
                ->record_blob(StoredBlob{item, version, "art", path.string(), static_cast<std::int64_t>(content.size()),
                                         "aa", "video/mp4", "f.mp4", verified_at})
                .ok());
        return path;
    }

    std::vector<std::string> logged;
    // Captures the fixture, so each line a tested function logs lands in this test's own list.
    orv::store::DeleteLog log = [this](const std::string& line) { logged.push_back(line); };
    // Declared before m_store, so the store closes its database before this object is destroyed.
    TempDir m_temp;
    std::unique_ptr<ShellStore> m_store;
};

TEST_F(BlobFiles, ListingForgetsRowsWhoseFileWasDeletedByHand) {
    const auto kept = stored("keep", "v1", "abc");
    const auto gone = stored("gone", "v1", "abc");
    fs::remove(gone);
    const auto rows = list_present_blobs(*m_store);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1U);
    EXPECT_EQ(rows->front().handle, kept.string());
    // Asks the store directly: the stale row must be gone from the database, not just left out of
    // the answer above.
    EXPECT_EQ(m_store->list_blobs()->size(), 1U);
}

TEST_F(BlobFiles, DeletingRemovesRowFileAndUnrecordedThumbnail) {
    const auto path = stored("item", "v1", "abc");
    const auto thumb = orv::store::thumbnail_path(path);
    EXPECT_EQ(thumb.filename().string(), path.stem().string() + ".thumb.jpg");
    // No row names the thumbnail, so deletion can find it only by working out its path from the
    // blob's.
    write_file(thumb, "jpg");
    ASSERT_TRUE(delete_blob(*m_store, path.string(), log).ok());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(thumb));
    EXPECT_TRUE(m_store->list_blobs()->empty());
    EXPECT_TRUE(logged.empty());
}

TEST_F(BlobFiles, DeletingAnUnknownHandleSucceedsSilently) {
    ASSERT_TRUE(delete_blob(*m_store, (m_store->blob_dir() / "nothing.bin").string(), log).ok());
    // A file that is already missing must not be logged as one that could not be deleted.
    EXPECT_TRUE(logged.empty());
}

TEST_F(BlobFiles, AFileThatWillNotDeleteIsLoggedButTheRowIsGone) {
    // A non-empty folder under the handle refuses deletion even for root.
    const fs::path handle = m_store->blob_dir() / "stuck.bin";
    fs::create_directories(handle);
    write_file(handle / "inside", "x");
    ASSERT_TRUE(m_store->record_blob(StoredBlob{"i", "v", "a", handle.string(), 1, "aa", "m", "f", "1"}).ok());
    ASSERT_TRUE(delete_blob(*m_store, handle.string(), log).ok());
    EXPECT_TRUE(m_store->list_blobs()->empty());
    ASSERT_EQ(logged.size(), 1U);
    // Only the start is compared, because the reason after the colon comes from the system and
    // differs between platforms.
    EXPECT_TRUE(logged[0].starts_with("[presenter] could not delete " + handle.string() + ": ")) << logged[0];
}

TEST_F(BlobFiles, PurgingAnItemRemovesFinishedThumbnailAndPartialFilesOfEveryVersion) {
    // The slash in the id is escaped, so the name starts with "item_2f1__" and stays directly
    // inside the blob folder.
    const auto finished = stored("item/1", "v1", "12345");
    write_file(orv::store::thumbnail_path(finished), "123");
    // An unfinished download of another version with no row, so it can be found only by the start
    // of its name.
    write_file(m_store->blob_dir() / (orv::store::blob_stem("item/1", "v2", "art") + ".part"), "12");
    const auto other = stored("item-2", "v1", "x");

    const auto purge = delete_item_files(*m_store, "item/1");
    ASSERT_TRUE(purge.ok());
    EXPECT_EQ(purge->files, 3);
    // 5 bytes of video, 3 of thumbnail and 2 of the partial file.
    EXPECT_EQ(purge->bytes, 10);
    EXPECT_EQ(purge->files_left, 0);
    EXPECT_TRUE(fs::exists(other));
    const auto rows = m_store->list_blobs();
    ASSERT_EQ(rows->size(), 1U);
    EXPECT_EQ(rows->front().item_id, "item-2");
}

TEST_F(BlobFiles, PurgingAnItemNeverTouchesAnotherWhoseIdItBegins) {
    // The names start with "a__", "a-b__" and "a_5f__". Only the first begins with the purged
    // item's prefix, because the underscore of "a_" is escaped.
    const auto mine = stored("a", "v1", "123");
    const auto theirs = stored("a-b", "v1", "45");
    const auto underscored = stored("a_", "v1", "6");
    write_file(m_store->blob_dir() / (orv::store::blob_stem("a-b", "v2", "art") + ".part"), "7");

    const auto purge = delete_item_files(*m_store, "a");
    ASSERT_TRUE(purge.ok());
    EXPECT_EQ(purge->files, 1);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_TRUE(fs::exists(underscored));
    EXPECT_TRUE(fs::exists(m_store->blob_dir() / (orv::store::blob_stem("a-b", "v2", "art") + ".part")));
    // Two rows for three remaining files, as the partial one was never recorded.
    EXPECT_EQ(m_store->list_blobs()->size(), 2U);
}

TEST_F(BlobFiles, PurgingFindsFilesStoredUnderTheOldNamesByTheirRows) {
    // Before names were unambiguous, items "a" and "a-b" both began "a-".
    const auto record = [this](const std::string& item, const std::string& name, const std::string& content) {
        // Uses the name as given instead of blob_stem, so the purge has only the row to tie the
        // file to its item.
        fs::path path = m_store->blob_dir() / name;
        write_file(path, content);
        EXPECT_TRUE(m_store->record_blob(StoredBlob{item, "v1", "art", path.string(), 1, "aa", "m", "f", "1"}).ok());
        return path;
    };
    const auto mine = record("a", "a-v1-art.bin", "123");
    write_file(orv::store::thumbnail_path(mine), "45");
    // Also begins with "a-", so a search by the old prefix would delete it along with the other
    // item's file.
    const auto theirs = record("a-b", "a-b-v1-art.bin", "6");

    const auto purge = delete_item_files(*m_store, "a");
    ASSERT_TRUE(purge.ok());
    EXPECT_EQ(purge->files, 2);
    // 3 bytes and 2 bytes as found on disk. The row says 1, so the recorded size cannot be what is
    // counted.
    EXPECT_EQ(purge->bytes, 5);
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(theirs));
    ASSERT_EQ(list_present_blobs(*m_store)->size(), 1U);
}

TEST_F(BlobFiles, PurgingCountsFilesThatWillNotDelete) {
    const std::string prefix = orv::store::item_file_prefix("item");
    // A folder with something in it cannot be removed as a single file, which gives a dependable
    // failure. Nothing is recorded in this test, so both entries are found by name alone.
    fs::create_directories(m_store->blob_dir() / (prefix + "v__stuck"));
    write_file(m_store->blob_dir() / (prefix + "v__stuck") / "inside", "x");
    write_file(m_store->blob_dir() / (prefix + "v__a.bin"), "abc");
    const auto purge = delete_item_files(*m_store, "item");
    ASSERT_TRUE(purge.ok());
    EXPECT_EQ(purge->files, 1);
    // Only what was really deleted adds to the bytes; the stuck entry appears in files_left alone.
    EXPECT_EQ(purge->bytes, 3);
    EXPECT_EQ(purge->files_left, 1);
}

TEST_F(BlobFiles, AHostileItemIdNeverReachesOutsideTheBlobFolder) {
    // The blob folder lies directly inside this one, so an unescaped "../x" would name this very
    // file, and the next one begins the same way.
    write_file(m_temp.path() / "x", "outside");
    write_file(m_temp.path() / "x-keep.bin", "outside");
    // Escaping leaves no dot or slash: "../x" becomes "_2e_2e_2fx", and the two bytes of the last
    // id become "_c3_a9".
    for (const std::string id : {"../../x", "../x", "..", "/", "\xc3\xa9"}) {
        const auto purge = delete_item_files(*m_store, id);
        ASSERT_TRUE(purge.ok());
        EXPECT_EQ(purge->files, 0) << id;
    }
    EXPECT_TRUE(fs::exists(m_temp.path() / "x"));
    EXPECT_TRUE(fs::exists(m_temp.path() / "x-keep.bin"));
}

TEST_F(BlobFiles, PartialsUnderTheOldNamesAreRemovedAndEverythingElseStays) {
    const fs::path& dir = m_store->blob_dir();
    // None of these holds "__", so none splits into the three segments that a present-day name
    // has.
    const std::vector<fs::path> old_partials = {dir / "a-v1-art.part", dir / "item_1-v2-art.part",
                                                dir / "550e8400-e29b-41d4-v1-art.part"};
    // Partial files with proper names stay, even when the ids hold underscores: "a__b" is written
    // "a_5f_5fb". Finished files and thumbnails stay under old names too, since only partial files
    // are looked for.
    const std::vector<fs::path> kept = {
        dir / (orv::store::blob_stem("a", "v2", "art") + ".part"),
        dir / (orv::store::blob_stem("a__b", "v_1", "x") + ".part"),
        dir / "a-v1-art.bin",
        dir / "a-v1-art.thumb.jpg",
        dir / (orv::store::blob_stem("a", "v1", "art") + ".bin"),
    };
    for (const auto& path : old_partials) write_file(path, "12");
    for (const auto& path : kept) write_file(path, "34");

    remove_unresumable_partials(dir, log);

    for (const auto& path : old_partials) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(logged.empty());

    // With the folder gone there is nothing to clean up, and that must not be logged as a failure.
    fs::remove_all(dir);
    remove_unresumable_partials(dir, log);
    EXPECT_TRUE(logged.empty());
}

TEST_F(BlobFiles, PurgingWithoutABlobFolderAnswersZero) {
    // open() made the folder, so it is taken away again here. The purge must treat a missing
    // folder as one with nothing to delete, not as an error.
    fs::remove_all(m_store->blob_dir());
    const auto purge = delete_item_files(*m_store, "item");
    ASSERT_TRUE(purge.ok());
    EXPECT_EQ(purge->files + purge->bytes + purge->files_left, 0);
}

}  // namespace
