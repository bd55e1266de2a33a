/*
 * Checks that a download survives the death of its process. The probe program runs as a real
 * child, is killed with SIGKILL once part of the body is on disk, and is then started again with
 * the same arguments. The peer's record of requests shows where the second run began, and the
 * final file and the store show what it left behind.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "download_fixture.hpp"

extern char** environ;

namespace orv::download {
namespace {

using testing::artifact_bytes;
using testing::DownloadFixture;
using testing::read_file;
using testing::sha256_of;

pid_t start_probe(const std::vector<std::string>& arguments) {
    // The pointers in argv point into these strings, so text must not change once they are taken.
    // The list starts with the program's own name and ends with a null pointer.
    std::vector<std::string> text = {DOWNLOAD_PROBE};
    text.insert(text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(text.size() + 1);
    for (auto& argument : text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, DOWNLOAD_PROBE, nullptr, nullptr, argv.data(), environ), 0);
    return child;
}

int wait_for(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status; the callers take it apart with the W macros.
    return status;
}

class KillResumeTest : public ::testing::Test, public DownloadFixture {};

TEST_F(KillResumeTest, AProcessKilledMidTransferResumesFromItsPartialWhenStartedAgain) {
    constexpr std::size_t size = 4 << 20;
    const std::string bytes = artifact_bytes(size, 11);
    // Only the first process meets a slow server, so the kill lands mid-body.
    peer.route("/a", {.body = bytes, .throttle_bytes = 64 << 10, .throttle_pause_ms = 20, .faulty_requests = 1});
    const std::vector<std::string> arguments = {data.path().string(), peer.url("/a"), sha256_of(bytes),
                                                std::to_string(size)};

    const pid_t first = start_probe(arguments);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The partial file may not exist yet, so a failed size query counts as zero bytes.
    const auto partial_bytes = [this] {
        std::error_code missing;
        const auto bytes = std::filesystem::file_size(partial_path(), missing);
        return missing ? 0 : bytes;
    };
    // Waits for 1 MiB of the 4 MiB body; the deadline keeps a download that never starts from
    // hanging the test.
    while (partial_bytes() < (1u << 20) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(first, SIGKILL);
    const int killed = wait_for(first);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "the first run ended before it was killed";
    // Measured after the child was reaped, so the size can no longer grow.
    const auto left = std::filesystem::file_size(partial_path());
    ASSERT_GT(left, 0u);
    ASSERT_LT(left, size);

    const int second = wait_for(start_probe(arguments));

    ASSERT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 0);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The resume must start at exactly the first byte not on disk: with 1048576 bytes left behind,
    // the header reads "bytes=1048576-".
    EXPECT_EQ(requests[1].range, "bytes=" + std::to_string(left) + "-");
    EXPECT_EQ(read_file(final_path()), bytes);
    const auto rows = store->list_blobs();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].checksum_sha256, sha256_of(bytes));
}

}  // namespace
}  // namespace orv::download
