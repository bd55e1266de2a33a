#pragma once

#include <filesystem>
#include <optional>

namespace orv::platform {

// The application's own folders under the XDG data and config homes, which
// stand for the local and roaming application-data folders. Any thread.
struct DataDirs {
    std::filesystem::path local;
    std::filesystem::path roaming;
};

std::optional<DataDirs> resolve_data_dirs();

}  // namespace orv::platform
