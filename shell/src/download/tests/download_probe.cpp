// Runs the download path once, outside any window, so a test can kill it
// mid-transfer and start it again. Arguments: data folder, address, checksum,
// expected size.
#include <cstdio>
#include <string>

#include "download/transfer.hpp"
#include "store/shell_store.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: download-probe DATA_DIR URL SHA256 TOTAL_BYTES\n");
        return 2;
    }
    auto store = orv::store::ShellStore::open(argv[1]);
    if (!store) {
        std::fprintf(stderr, "%s\n", store.error().message.c_str());
        return 1;
    }
    const orv::download::DownloadRequest request{
        .key = "item 1:v1",
        .item_id = "item 1",
        .version_id = "v1",
        .artifact_id = "a1",
        .url = argv[2],
        .thumbnail_url = std::nullopt,
        .total_bytes = std::stoll(argv[4]),
        .checksum_sha256 = argv[3],
        .mime = "video/mp4",
        .filename = "pitch.mp4",
    };
    auto outcome = orv::download::download_artifact(**store, request, {});
    if (!outcome) {
        std::fprintf(stderr, "%s\n", outcome.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", orv::download::to_json(*outcome).dump().c_str());
    return 0;
}
