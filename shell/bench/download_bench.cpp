// A 1 GiB file over loopback: the shell's download path (stream to disk, force
// to disk, hash read back, rename, record) against `curl -o` followed by
// `openssl dgst -sha256`, side by side in one run, plus the peak resident
// memory growth of this process while the download path runs.
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "download/transfer.hpp"
#include "http_peer.hpp"
#include "store/shell_store.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A whole number of the 4 MiB blocks the writer emits, 256 of them, so the file ends at exactly
// this size, which the download request also states as its total.
constexpr std::int64_t file_bytes = std::int64_t{1} << 30;
// Each side keeps its fastest round, so one disturbed round does not decide the ratio.
constexpr int rounds = 2;
// Verifying and storing costs no more than curl writing the file and openssl reading it back.
constexpr double ratio_goal = 1.0;

// Fills the file from a xorshift generator with a fixed seed, so each run publishes the same
// bytes. The block holds 524288 words of 8 bytes and is refilled before each write, which keeps
// memory at 4 MiB instead of the whole file.
void write_random_file(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    std::vector<std::uint64_t> block((4 << 20) / sizeof(std::uint64_t));
    // The seed must not be zero: shifts and exclusive-ors of zero give zero again, and the file
    // would be all zeros.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    for (std::int64_t written = 0; written < file_bytes; written += static_cast<std::int64_t>(block.size() * 8)) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

// Wraps text as one single-quoted shell word. A quote inside closes the word, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs a command and answers its standard output.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
        // A failed command may have printed part of its output; dropping it lets the caller treat
        // an empty string as failure.
        if (::pclose(pipe) != 0) output.clear();
    }
    return output;
}

// Reads one figure of this process from procfs. The field name includes its colon and must start
// the line; stoll then skips the padding and stops before the unit, so "VmRSS:   5120 kB" gives
// 5120. Answers -1 when no line matches.
std::int64_t status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::string(field).size()));
    }
    return -1;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "orv-download-bench-XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so the folder path may be taken
    // from it only after this call.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("download-bench: could not make a temporary folder");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path source = folder / "published.bin";
    const fs::path baseline_copy = folder / "curl-copy.bin";
    int exit_code = 0;
    {
        write_random_file(source);
        orv::testing::HttpPeer peer;
        peer.route("/published.bin", {.file = source});
        const std::string url = peer.url("/published.bin");
        auto store = orv::store::ShellStore::open(folder / "data");
        if (!store) {
            std::fprintf(stderr, "download-bench: %s\n", store.error().message.c_str());
            return 1;
        }

        // Starts above any plausible time, so the first round always replaces it.
        double best_baseline = 1e9;
        double best_ours = 1e9;
        std::int64_t peak_growth_kib = 0;
        std::string checksum;
        for (int round = 0; round < rounds && exit_code == 0; ++round) {
            auto start = Clock::now();
            // The && starts openssl only once curl has succeeded, and both fall inside one timing,
            // as the download path also includes its hashing.
            const std::string digest = run("curl -s -S -o " + shell_quote(baseline_copy) + " " + shell_quote(url) +
                                           " && openssl dgst -sha256 " + shell_quote(baseline_copy));
            best_baseline = std::min(best_baseline, seconds_since(start));
            fs::remove(baseline_copy);
            // openssl ends its line with "= " and the digest. Searching from the end finds that
            // separator even if the path before it contains the same two characters.
            const auto equals = digest.rfind("= ");
            if (equals == std::string::npos) {
                std::fprintf(stderr, "download-bench: curl and openssl gave no digest\n");
                exit_code = 1;
                break;
            }
            // Skips the two separator characters and takes the 64 hex digits of a SHA-256, leaving
            // the newline behind.
            checksum = digest.substr(equals + 2, 64);

            const orv::download::DownloadRequest request{.key = "bench:1",
                                                         .item_id = "bench",
                                                         .version_id = "1",
                                                         .artifact_id = "a",
                                                         .url = url,
                                                         .thumbnail_url = std::nullopt,
                                                         .total_bytes = file_bytes,
                                                         .checksum_sha256 = checksum,
                                                         .mime = "application/octet-stream",
                                                         .filename = "published.bin"};
            std::int64_t events = 0;
            // The temporary stream closes at the end of this statement, so the reset reaches the
            // kernel before the resident size is read.
            std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak resident figure
            const std::int64_t resident_before = status_kib("VmRSS:");
            start = Clock::now();
            auto outcome = orv::download::download_artifact(**store, request,
                                                            [&events](const orv::download::Progress&) { ++events; });
            best_ours = std::min(best_ours, seconds_since(start));
            // Peak minus the resident size just before the download, keeping the worst round:
            // 50000 KiB before and a peak of 60000 count as 10000, printed as 9.8 MiB.
            peak_growth_kib = std::max(peak_growth_kib, status_kib("VmHWM:") - resident_before);
            if (!outcome) {
                std::fprintf(stderr, "download-bench: %s\n", outcome.error().message.c_str());
                exit_code = 1;
                break;
            }
            // Removes the downloaded file so that copies of 1 GiB do not pile up over the rounds.
            fs::remove(outcome->blob.handle);
        }
        // The goals are only printed beside the figures; missing one leaves the exit code at 0.
        if (exit_code == 0) {
            std::printf(
                "download 1 GiB over loopback: shell %.2f s, curl -o + openssl dgst %.2f s, ratio %.2f "
                "(goal at most %.1f)\n",
                best_ours, best_baseline, best_ours / best_baseline, ratio_goal);
            std::printf("download 1 GiB over loopback: peak resident memory growth %.1f MiB (goal under 32 MiB)\n",
                        static_cast<double>(peak_growth_kib) / 1024.0);
        }
    }
    // Runs after the inner scope has closed, so the store and the peer are destroyed before their
    // files disappear.
    fs::remove_all(folder);
    return exit_code;
}
