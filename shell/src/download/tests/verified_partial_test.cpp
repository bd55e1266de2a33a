/*
 * Exercises VerifiedPartial against real files in a temporary folder: a digest that matches, one
 * that differs, a partial that does not exist and a move that cannot succeed. Each test writes the
 * partial if it needs one, calls check, and where that succeeds goes on to move_to. The assertions
 * cover the returned value and also which of the two paths exists afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "download/verified_partial.hpp"
#include "platform/sha256.hpp"
#include "store/tests/temp_dir.hpp"

namespace orv::download {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::string sha256_of(const std::string& bytes) {
    return platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

ino_t inode_of(const fs::path& path) {
    struct stat info {};
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

std::string mismatch(const std::string& expected, const std::string& actual) {
    return "expected " + expected + ", got " + actual;
}

class VerifiedPartialTest : public ::testing::Test {
  protected:
    // Must stay above the two paths: members are initialised in declaration order and both paths
    // are built from this folder.
    TempDir folder;
    fs::path partial = folder.path() / "file.part";
    fs::path final_path = folder.path() / "file.bin";
    std::string bytes = "the published bytes";
};

TEST_F(VerifiedPartialTest, AMatchReplacesTheFinalFileByRenamingThePartial) {
    write_file(final_path, "an older copy");
    write_file(partial, bytes);
    // Taken before the move, since the partial's name no longer exists afterwards.
    const ino_t partial_inode = inode_of(partial);

    auto verified = VerifiedPartial::check(partial, sha256_of(bytes), mismatch);
    ASSERT_TRUE(verified.ok()) << verified.error().message;
    EXPECT_EQ(verified->digest(), sha256_of(bytes));
    // move_to returns an error code, which converts to false when there was no error.
    EXPECT_FALSE(verified->move_to(final_path));

    EXPECT_EQ(read_file(final_path), bytes);
    // The same file under a new name: a rename, which no reader sees half done.
    EXPECT_EQ(inode_of(final_path), partial_inode);
    EXPECT_FALSE(fs::exists(partial));
}

TEST_F(VerifiedPartialTest, AMismatchIsRefusedInTheCallersWordsAndRemovesThePartial) {
    // One extra byte is enough to change the digest, while the published one is still computed
    // from the unaltered bytes.
    write_file(partial, bytes + "!");
    const std::string published = sha256_of(bytes);

    auto verified = VerifiedPartial::check(partial, published, mismatch);

    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.error().message, "expected " + published + ", got " + sha256_of(bytes + "!"));
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_FALSE(fs::exists(final_path));
}

TEST_F(VerifiedPartialTest, AnUnreadablePartialIsAFileSystemError) {
    // The partial is deliberately not written here, so hashing fails before any digests are
    // compared.
    auto verified = VerifiedPartial::check(partial, sha256_of(bytes), mismatch);

    ASSERT_FALSE(verified.ok());
    EXPECT_TRUE(verified.error().message.starts_with("file system error: ")) << verified.error().message;
    EXPECT_FALSE(fs::exists(final_path));
}

TEST_F(VerifiedPartialTest, AFailedMoveLeavesThePartialAndNoFinalFile) {
    write_file(partial, bytes);
    // The parent folder "missing" is never created, which makes the rename fail even though the
    // partial itself verified.
    const fs::path unreachable = folder.path() / "missing" / "file.bin";

    auto verified = VerifiedPartial::check(partial, sha256_of(bytes), mismatch);
    ASSERT_TRUE(verified.ok()) << verified.error().message;

    EXPECT_TRUE(verified->move_to(unreachable));
    EXPECT_EQ(read_file(partial), bytes);
    EXPECT_FALSE(fs::exists(unreachable));
}

}  // namespace
}  // namespace orv::download
