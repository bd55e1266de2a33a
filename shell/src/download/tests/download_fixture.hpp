/*
 * Gives the download tests their surroundings: reproducible bodies with their checksums, a locked
 * record of progress, and a store in a temporary folder beside a local HTTP server. A test routes
 * bytes on the peer, builds a matching request with request_for, runs the transfer and then
 * compares the files at the paths named here.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "download/transfer.hpp"
#include "http_peer.hpp"
#include "platform/sha256.hpp"
#include "store/shell_store.hpp"
#include "store/tests/temp_dir.hpp"

namespace orv::testing {

// Bytes that no accidental prefix or repetition can make look right.
inline std::string artifact_bytes(std::size_t size, std::uint32_t seed = 7) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed;
    for (auto& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on every run. The
        // top byte is taken because the low bits of such a generator repeat in short cycles.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline std::string sha256_of(const std::string& bytes) {
    return platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Collects progress as the transfer reports it, from the transfer's thread.
class ProgressLog {
  public:
    // The callback keeps a pointer to this log, so the log must outlive the transfer that calls
    // it.
    download::ProgressSink sink() {
        return [this](const download::Progress& progress) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(progress);
        };
    }
    std::vector<download::Progress> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    std::vector<download::Progress> of(download::Phase phase) const {
        std::vector<download::Progress> found;
        for (const auto& event : events()) {
            if (event.phase == phase) found.push_back(event);
        }
        return found;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<download::Progress> m_events;
};

// A real store in a fresh data folder and a real peer on loopback.
struct DownloadFixture {
    // Declared before the store, so the folder exists when the store opens and is destroyed after
    // it.
    TempDir data;
    std::unique_ptr<store::ShellStore> store = std::move(store::ShellStore::open(data.path()).value());
    HttpPeer peer;

    download::DownloadRequest request_for(const std::string& path, const std::string& bytes) const {
        return download::DownloadRequest{
            .key = "item 1:v1",
            .item_id = "item 1",
            .version_id = "v1",
            .artifact_id = "a1",
            .url = peer.url(path),
            .thumbnail_url = std::nullopt,
            .total_bytes = static_cast<std::int64_t>(bytes.size()),
            .checksum_sha256 = sha256_of(bytes),
            .mime = "video/mp4",
            .filename = "pitch.mp4",
        };
    }
    // The ids from request_for joined by double underscores, with the space in "item 1" written as
    // _20, hence item_201. A changed id there needs all three names changed.
    std::filesystem::path final_path() const { return store->blob_dir() / "item_201__v1__a1.bin"; }
    std::filesystem::path partial_path() const { return store->blob_dir() / "item_201__v1__a1.part"; }
    std::filesystem::path thumbnail_path() const { return store->blob_dir() / "item_201__v1__a1.thumb.jpg"; }
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace orv::testing
