#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace orv::update {

// The manifest the Linux build reads beside the installers.
inline constexpr std::string_view manifest_name = "latest-linux.json";

struct PublishedBuild {
    std::string version;
    std::optional<std::string> notes;
    std::string url;  // absolute: the manifest's path joined onto the site address
    std::string sha256;
    std::int64_t bytes = 0;
};

Json to_json(const PublishedBuild& build);

// The site address with every trailing "/" removed.
std::string trim_base(std::string_view base_url);

// "{base}/downloads/latest-linux.json".
std::string manifest_url(std::string_view base_url);

// Reads a manifest body into the build it names, with `url` joined onto the
// trimmed base. Fails with the parser's sentence when the body is not a
// manifest, or "the manifest is missing a field" when a required text is empty.
Result<PublishedBuild> parse_manifest(std::string_view body, std::string_view base_url);

}  // namespace orv::update
