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

    friend bool operator==(const PublishedBuild&, const PublishedBuild&) = default;
};

Json to_json(const PublishedBuild& build);

// The site address with every trailing "/" removed.
std::string trim_base(std::string_view base_url);

// "{base}/downloads/latest-linux.json".
std::string manifest_url(std::string_view base_url);

// What a release signs: the manifest's own fields as a JSON array in a fixed
// order, so the signature travels as one more field that older readers pass
// over and no reader depends on how the file's object was laid out.
std::string manifest_signed_text(const std::string& version, const std::optional<std::string>& notes,
                                 const std::string& path, const std::string& sha256, std::int64_t bytes);

// Reads a manifest body into the build it names, with `url` joined onto the
// trimmed base. Fails with the parser's sentence when the body is not a
// manifest, "the manifest is missing a field" when a required text is empty,
// and refuses a manifest whose `signature` (Ed25519, hexadecimal) is absent or
// not made by the release key whose raw public half is `release_key`.
Result<PublishedBuild> parse_manifest(std::string_view body, std::string_view base_url, std::string_view release_key);

}  // namespace orv::update
