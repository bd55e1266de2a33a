// Upload hashing of a 1 GiB master: what sha256_file runs for a picked file
// (large reads, the change checks, OpenSSL's digest and the progress reports)
// against `openssl dgst -sha256` of the same file, side by side in one run.
// Each reads the file once before the rounds, so both read it from the page
// cache and the figure is the hashing, not the disk.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "upload/chosen_file_hash.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint64_t file_bytes = std::uint64_t{1} << 30;
constexpr int rounds = 3;
constexpr double goal = 1.2;

void write_varied_file(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    std::vector<std::uint64_t> block((4 << 20) / sizeof(std::uint64_t));
    std::uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (std::uint64_t written = 0; written < file_bytes; written += block.size() * 8) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

// The digest openssl printed, or nothing when it failed.
std::string openssl_digest(const fs::path& path) {
    std::string output;
    const std::string command = "openssl dgst -sha256 -r '" + path.string() + "'";
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) output += buffer.data();
        if (::pclose(pipe) != 0) output.clear();
    }
    return output.substr(0, std::min<std::size_t>(output.size(), 64));
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "orv-hash-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("hash-bench: could not make a temporary folder");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path master = dir / "master.bin";
    write_varied_file(master);
    const auto ours = [&master] {
        return orv::upload::sha256_of_chosen_file(master, file_bytes, [](std::uint64_t) {});
    };

    const std::string expected = openssl_digest(master);
    const auto warm = ours();
    int status = 0;
    if (!warm || *warm != expected) {
        std::fprintf(stderr, "hash-bench: digests differ: ours %s, openssl %s\n",
                     warm ? warm->c_str() : warm.error().message.c_str(), expected.c_str());
        status = 1;
    } else {
        std::vector<double> native;
        std::vector<double> shell;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            openssl_digest(master);
            native.push_back(seconds_since(start));
            start = Clock::now();
            (void)ours();
            shell.push_back(seconds_since(start));
        }
        const double ours_seconds = median(shell);
        const double native_seconds = median(native);
        std::printf(
            "hash: upload hashing of 1 GiB by the shell's sha256_file %.2f s vs openssl dgst -sha256 %.2f s: ratio "
            "%.2f "
            "(goal at most %.1f), median of %d rounds\n",
            ours_seconds, native_seconds, ours_seconds / native_seconds, goal, rounds);
    }
    fs::remove_all(dir);
    return status;
}
