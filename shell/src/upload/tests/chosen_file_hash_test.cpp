/*
 * Checks sha256_of_chosen_file against real files in a temporary directory: the digest, the exact
 * series of progress reports, and the error texts when a file differs from what was picked. The
 * progress callback doubles as a hook for changing a file in the middle of its hashing. GoogleTest
 * builds a new fixture for each test, so each one has its own directory.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/sha256.hpp"
#include "upload/chosen_file_hash.hpp"

namespace {

using orv::upload::hash_report_bytes;
using orv::upload::sha256_of_chosen_file;

constexpr std::string_view empty_digest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class ChosenFileHash : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

  private:
    static std::filesystem::path new_temp_dir() {
        // mkdtemp writes the final name over the X's, so the pattern has to be a string that can
        // be modified.
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-hash-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }
    std::filesystem::path m_dir = new_temp_dir();
};

// Adding i / 4096 makes neighbouring 4096-byte blocks differ: byte 0 is 0 and byte 4096 is 1,
// where i * 31 alone would give 0 for both. The pattern as a whole repeats after 1 MiB.
std::string varied(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 4096) & 0xff);
    return bytes;
}

TEST_F(ChosenFileHash, HashesWhatIsOnDiskAndReportsEachSliceAndTheEnd) {
    struct Case {
        std::size_t size;
        std::vector<std::uint64_t> reports;
    };
    // The sizes sit around the report step. An empty file reports its 0 once, and a file of
    // exactly one step does not report its end twice.
    const std::vector<Case> cases = {
        {0, {0}},
        {3, {0, 3}},
        {hash_report_bytes, {0, hash_report_bytes}},
        {hash_report_bytes + 1, {0, hash_report_bytes, hash_report_bytes + 1}},
    };
    for (const auto& [size, expected] : cases) {
        const std::string bytes = varied(size);
        const auto path = write("master-" + std::to_string(size) + ".bin", bytes);
        std::vector<std::uint64_t> reports;
        const auto digest = sha256_of_chosen_file(path, size, [&](std::uint64_t hashed) { reports.push_back(hashed); });
        ASSERT_TRUE(digest) << digest.error().message;
        EXPECT_EQ(*digest, orv::platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), size}));
        EXPECT_EQ(reports, expected) << size;
    }
    // Compared with a fixed digest, so this check does not depend on sha256_hex as the loop does.
    EXPECT_EQ(*sha256_of_chosen_file(write("empty.bin", ""), 0, [](std::uint64_t) {}), empty_digest);
}

TEST_F(ChosenFileHash, RefusesAFileThatIsNoLongerWhatWasChosen) {
    const auto grown = write("grown.mp4", "abcd");
    EXPECT_EQ(sha256_of_chosen_file(grown, 3, [](std::uint64_t) {}).error().message,
              "the file grown.mp4 changed after it was chosen; choose it again");

    const auto removed = write("removed.mp4", "abc");
    std::filesystem::remove(removed);
    EXPECT_EQ(sha256_of_chosen_file(removed, 3, [](std::uint64_t) {}).error().message,
              "could not open removed.mp4: No such file or directory");
}

TEST_F(ChosenFileHash, RefusesAFileChangedOrRemovedWhileItIsHashed) {
    // Two report steps long, so that half of the file is still to be hashed when the callback
    // changes it at the first step.
    const std::size_t size = 2 * hash_report_bytes;
    const auto appended = write("appended.mp4", varied(size));
    auto result = sha256_of_chosen_file(appended, size, [&](std::uint64_t hashed) {
        if (hashed == hash_report_bytes) std::ofstream(appended, std::ios::binary | std::ios::app) << "more";
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the file appended.mp4 changed while it was hashed; choose it again");

    const auto moved = write("moved.mp4", varied(size));
    // On Linux an open file stays readable after its name is removed, so successful reads alone
    // would not reveal this case.
    result = sha256_of_chosen_file(moved, size, [&](std::uint64_t hashed) {
        if (hashed == hash_report_bytes) std::filesystem::remove(moved);
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the file moved.mp4 was moved or removed while it was hashed; choose it again");
}

}  // namespace
