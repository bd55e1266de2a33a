/*
 * Checks the memory hash against known digests, then uses it as the reference for the file hash,
 * and checks the error for a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sha256.hpp"

namespace {

using orv::platform::sha256_file_hex;
using orv::platform::sha256_hex;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Sha256, MatchesPublishedVectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& [message, digest] : vectors) EXPECT_EQ(sha256_hex(bytes_of(message)), digest) << message;
}

TEST(Sha256, FileHashAcrossReadBoundariesEqualsMemoryHash) {
    const auto path = std::filesystem::temp_directory_path() / ("orv-sha-" + std::to_string(::getpid()));
    // Two full 262144-byte reads and a 17-byte remainder, 524305 bytes in all, so the file loop
    // has to join three pieces.
    std::vector<std::uint8_t> data(262144 * 2 + 17);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is hashed.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    const auto hashed = sha256_file_hex(path);
    // Removed before the assertions, since a failing ASSERT_TRUE leaves the test at once.
    std::filesystem::remove(path);
    ASSERT_TRUE(hashed.ok());
    EXPECT_EQ(*hashed, sha256_hex(data));
}

TEST(Sha256, MissingFileIsAFileSystemError) {
    const auto hashed = sha256_file_hex("/nonexistent/orv/file");
    ASSERT_FALSE(hashed.ok());
    EXPECT_TRUE(hashed.error().message.starts_with("file system error: ")) << hashed.error().message;
}

}  // namespace
