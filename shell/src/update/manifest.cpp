/*
 * Turns a manifest body into the build it names, and forms the address and the signed text that go
 * with it. parse_manifest reads the fields, rebuilds the signed text from the values it read, and
 * joins the download address only after the signature has matched. The functions keep no state
 * between calls.
 */
#include "update/manifest.hpp"

#include "platform/ed25519.hpp"

namespace orv::update {

namespace {

// A JSON null counts as "not text". An empty string passes here and is caught later in
// parse_manifest.
Result<std::string> required_text(const Json& manifest, const char* key) {
    const auto found = manifest.find(key);
    if (found == manifest.end()) return fail(std::string("missing field `") + key + "`");
    if (!found->is_string()) return fail(std::string("field `") + key + "` is not text");
    return found->get<std::string>();
}

}  // namespace

// Writes the joined `url` and neither `path` nor `signature`, so parse_manifest would not accept
// the result as a manifest.
Json to_json(const PublishedBuild& build) {
    return Json{{"version", build.version},
                {"notes", build.notes ? Json(*build.notes) : Json()},
                {"url", build.url},
                {"sha256", build.sha256},
                {"bytes", build.bytes}};
}

std::string trim_base(std::string_view base_url) {
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    return std::string(base_url);
}

std::string manifest_url(std::string_view base_url) {
    return trim_base(base_url) + "/downloads/" + std::string(manifest_name);
}

// Absent notes become null, so a build "1" without notes or size signs as
// ["1",null,"a.deb","ab",0]. Changing the order or a type here invalidates existing signatures.
std::string manifest_signed_text(const std::string& version, const std::optional<std::string>& notes,
                                 const std::string& path, const std::string& sha256, std::int64_t bytes) {
    return Json::array({version, notes ? Json(*notes) : Json(), path, sha256, bytes}).dump();
}

Result<PublishedBuild> parse_manifest(std::string_view body, std::string_view base_url, std::string_view release_key) {
    // With exceptions turned off, bad input comes back as a discarded value instead of a throw.
    const Json manifest = Json::parse(body, nullptr, false);
    if (manifest.is_discarded()) return fail("the answer is not JSON");
    if (!manifest.is_object()) return fail("the answer is not a JSON object");

    PublishedBuild build;
    std::string path;
    // The path stays in its own variable because the signature covers it as written, not the
    // joined address.
    for (auto [key, target] : {std::pair{"version", &build.version}, {"path", &path}, {"sha256", &build.sha256}}) {
        auto text = required_text(manifest, key);
        if (!text) return text.error();
        *target = std::move(*text);
    }
    if (const auto notes = manifest.find("notes"); notes != manifest.end() && !notes->is_null()) {
        if (!notes->is_string()) return fail("field `notes` is not text");
        build.notes = notes->get<std::string>();
    }
    // An absent size stays 0 and is signed as 0. Unlike notes, a null here is refused.
    if (const auto bytes = manifest.find("bytes"); bytes != manifest.end()) {
        if (!bytes->is_number_integer()) return fail("field `bytes` is not a whole number");
        build.bytes = bytes->get<std::int64_t>();
    }
    if (build.version.empty() || path.empty() || build.sha256.empty()) {
        return fail("the manifest is missing a field");
    }
    // Anyone who can answer for the site can publish a checksum; only the
    // holder of the release key can sign one.
    const auto signature = manifest.find("signature");
    if (signature == manifest.end() || signature->is_null()) {
        return fail("the manifest is not signed, so nothing it names is installed");
    }
    const std::string signed_text = manifest_signed_text(build.version, build.notes, path, build.sha256, build.bytes);
    // The type is tested first because get<std::string> throws on anything but text.
    if (!signature->is_string() ||
        !platform::ed25519_signed_by(signed_text, signature->get<std::string>(), release_key)) {
        return fail("the manifest's signature is not the release key's, so nothing it names is installed");
    }
    const std::string base = trim_base(base_url);
    build.url = path.starts_with('/') ? base + path : base + "/" + path;
    return build;
}

}  // namespace orv::update
