#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv::platform {

// What a page asked of one of the shell's own schemes.
struct SchemeRequest {
    std::string uri;
    // The request's Range header, when it has one.
    std::optional<std::string> range;
};

using SchemeHeaders = std::vector<std::pair<std::string, std::string>>;

// Bytes of a file on disk, streamed as the page reads them.
struct FileSlice {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A file compiled into the binary, by its resource path.
struct BundledFile {
    std::string path;
};

struct SchemeResponse {
    int status = 200;
    std::string mime;
    SchemeHeaders headers;
    // Text is sent as it is; a bundled file that is not there answers 404.
    std::variant<std::string, BundledFile, FileSlice> body;
};

// Answers one request; runs on the main thread and must stay short.
using SchemeServer = std::function<SchemeResponse(const SchemeRequest&)>;

// The media type of a file by its name. Any thread.
std::string media_type_of(const std::filesystem::path& path);

}  // namespace orv::platform
