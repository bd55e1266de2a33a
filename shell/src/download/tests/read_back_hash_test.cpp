/*
 * Checks the read-back hash against a digest computed in one go from the bytes the file should
 * hold. FollowedFile plays the transfer that appends, and the hash under test reads the same path
 * through its own descriptor. The parameterised test varies the sizes of the writes and what the
 * file held beforehand; the other two cover a byte changed on disk and a file that is missing.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "download/read_back_hash.hpp"
#include "platform/sha256.hpp"
#include "store/tests/temp_dir.hpp"

namespace orv::download {
namespace {

constexpr std::size_t kib = 1024;

namespace fs = std::filesystem;
using testing::TempDir;

std::string sha256_of(const std::string& bytes) {
    return platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string pattern_of(std::size_t size) {
    std::string bytes(size, '\0');
    // A byte depends only on its position, so a shorter pattern is the start of a longer one. The
    // i / 7 term keeps it from repeating every 256 bytes: positions 7 and 263 hold 150 and 186,
    // where i * 131 alone would give 149 for both.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

// A writer appending to the file as a transfer would, the hash following it.
class FollowedFile {
  public:
    explicit FollowedFile(const fs::path& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {}
    ~FollowedFile() { ::close(m_fd); }
    FollowedFile(const FollowedFile&) = delete;
    FollowedFile& operator=(const FollowedFile&) = delete;

    void append(const std::string& bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

  private:
    int m_fd;
};

struct Pieces {
    const char* name;
    std::size_t kept;  // bytes the file already held when the hash opened it, as a resume finds them
    std::vector<std::size_t> written;
};

// GoogleTest finds the printer by this name.
void PrintTo(const Pieces& pieces, std::ostream* out) {  // NOLINT(readability-identifier-naming)
    *out << pieces.name;
}

class ReadBackHashPieces : public ::testing::TestWithParam<Pieces> {};

TEST_P(ReadBackHashPieces, DigestsEveryByteTheFileHoldsWhateverTheWritesLookLike) {
    const Pieces& pieces = GetParam();
    TempDir folder;
    const fs::path path = folder.path() / "file.part";
    std::string expected = pattern_of(pieces.kept);
    // The file must exist before the hash opens it, since the hash does not create it.
    FollowedFile file(path);
    file.append(expected);

    std::error_code error;
    ReadBackHash hash(path, error);
    ASSERT_FALSE(error) << error.message();
    for (const std::size_t size : pieces.written) {
        // Takes the stretch of the pattern that follows what is already there, so the whole file
        // remains one unbroken pattern.
        const std::string piece = pattern_of(size + expected.size()).substr(expected.size());
        file.append(piece);
        expected += piece;
        // In the resumed case the first call sees 475145 bytes and reads 262144 of them. The
        // second sees 1191945, reads on to 1048576 and leaves 143369 for finish.
        ASSERT_FALSE(hash.follow(static_cast<off_t>(expected.size())));
    }
    std::string hex;
    ASSERT_FALSE(hash.finish(hex));
    EXPECT_EQ(hex, sha256_of(expected));
}

// The sizes fall below, on and across the 256 KiB read. With no writes listed, follow is never
// called and finish reads everything.
INSTANTIATE_TEST_SUITE_P(
    Writes, ReadBackHashPieces,
    ::testing::Values(Pieces{"nothing", 0, {}}, Pieces{"one_byte", 0, {1}}, Pieces{"exactly_one_read", 0, {256 * kib}},
                      Pieces{"odd_pieces_across_reads", 0, {1000, 300 * kib, 7, 512 * kib + 3, 16 * kib}},
                      Pieces{"resumed_after_a_kept_part", 400 * kib + 9, {64 * kib, 700 * kib}},
                      Pieces{"kept_part_and_no_more", 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadBackHash, HashesWhatTheFileHoldsRatherThanWhatWasWritten) {
    TempDir folder;
    const fs::path path = folder.path() / "file.part";
    std::string bytes = pattern_of(600 * kib);
    FollowedFile file(path);
    std::error_code error;
    ReadBackHash hash(path, error);
    ASSERT_FALSE(error);
    file.append(bytes);

    // A byte changes on disk after it was handed over, as a faulty disk or a
    // second writer would leave it.
    const int other = ::open(path.c_str(), O_WRONLY);
    // Offset 300 KiB lies in the second read, and nothing has been read yet. The pattern holds 109
    // there and '!' is 33, so the digest really changes.
    ASSERT_EQ(::pwrite(other, "!", 1, 300 * kib), 1);
    ::close(other);
    // The expected bytes take the same change, so a digest of what was first written would fail
    // the comparison.
    bytes[300 * kib] = '!';

    ASSERT_FALSE(hash.follow(static_cast<off_t>(bytes.size())));
    std::string hex;
    ASSERT_FALSE(hash.finish(hex));
    EXPECT_EQ(hex, sha256_of(bytes));
}

TEST(ReadBackHash, AFileThatCannotBeOpenedIsAnError) {
    TempDir folder;
    std::error_code error;
    ReadBackHash hash(folder.path() / "missing.part", error);
    // The constructor reports the failure through the error code, and the object is still
    // destroyed normally without a descriptor.
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace orv::download
