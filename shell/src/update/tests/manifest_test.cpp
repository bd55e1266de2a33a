/*
 * Tests how manifest addresses are formed and which bodies parse_manifest accepts. The accepted
 * cases are signed by one shared signer and parsed with its public key. The refusals come in two
 * groups: bodies that fail before the signature is looked at, and signed manifests altered
 * afterwards or checked against another key.
 */
#include <gtest/gtest.h>

#include "update/manifest.hpp"
#include "update/tests/release_signer.hpp"

namespace orv::update {
namespace {

// Signing and checking must use this same object, since another signer has a different key.
const testing::ReleaseSigner release;

// Two trailing slashes and none must give the same address.
TEST(ManifestUrl, TrailingSlashesCollapseToOne) {
    EXPECT_EQ(manifest_url("http://site:3000//"), "http://site:3000/downloads/latest-linux.json");
    EXPECT_EQ(manifest_url("http://site:3000"), "http://site:3000/downloads/latest-linux.json");
}

TEST(ParseManifest, PathWithOrWithoutLeadingSlashGivesOneAddress) {
    for (const char* path : {"downloads/orvane_0.2.0.deb", "/downloads/orvane_0.2.0.deb"}) {
        const Json manifest = {
            {"version", "0.2.0"}, {"path", path}, {"sha256", "ab"}, {"notes", "Faster sync."}, {"bytes", 1234}};
        auto build = parse_manifest(release.signed_manifest(manifest).dump(), "http://site//", release.public_key());
        ASSERT_TRUE(build.ok()) << build.error().message;
        EXPECT_EQ(build->url, "http://site/downloads/orvane_0.2.0.deb");
        EXPECT_EQ(build->notes, "Faster sync.");
        EXPECT_EQ(build->bytes, 1234);
    }
}

// The defaults of PublishedBuild show through for the missing fields, and to_json must write the
// missing notes as null, not as empty text.
TEST(ParseManifest, AbsentNotesAndBytesReadAsNullAndZero) {
    const Json manifest = {{"version", "0.2.0"}, {"path", "a.deb"}, {"sha256", "ab"}};
    auto build = parse_manifest(release.signed_manifest(manifest).dump(), "http://site", release.public_key());
    ASSERT_TRUE(build.ok()) << build.error().message;
    EXPECT_EQ(build->notes, std::nullopt);
    EXPECT_EQ(build->bytes, 0);
    EXPECT_EQ(to_json(*build)["notes"], Json());
}

// A raw body and the exact sentence it must be refused with.
struct RefusedCase {
    const char* body;
    const char* error;
};

class RefusedManifest : public ::testing::TestWithParam<RefusedCase> {};

// None of these bodies carries a signature, so each expected sentence also shows that its check
// runs before the signature check.
TEST_P(RefusedManifest, SaysWhy) {
    auto build = parse_manifest(GetParam().body, "http://site", release.public_key());
    ASSERT_FALSE(build.ok());
    EXPECT_EQ(build.error().message, GetParam().error);
}

// The last body has every required field, but its empty checksum passes required_text and is
// stopped by the later check for empty values.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusedManifest,
    ::testing::Values(RefusedCase{"<html><body>Sign in to the hotel wifi</body></html>", "the answer is not JSON"},
                      RefusedCase{"[1, 2]", "the answer is not a JSON object"},
                      RefusedCase{R"({"path":"a.deb","sha256":"ab"})", "missing field `version`"},
                      RefusedCase{R"({"version":2,"path":"a.deb","sha256":"ab"})", "field `version` is not text"},
                      RefusedCase{R"({"version":"1","path":"a.deb","sha256":"ab","bytes":"9"})",
                                  "field `bytes` is not a whole number"},
                      RefusedCase{R"({"version":"1","path":"a.deb","sha256":""})", "the manifest is missing a field"}));

// The site can publish any checksum it likes; what it cannot do is sign one.
TEST(ParseManifest, OffersOnlyWhatTheReleaseKeySigned) {
    // The quotes, the non-ASCII characters and the newline make the notes go through JSON escaping
    // and back, and the signed text must still come out the same.
    const Json published = {{"version", "0.2.0"},
                            {"notes", "Faster sync, “quoted” ✓\n"},
                            {"path", "/downloads/o.deb"},
                            {"sha256", std::string(64, 'a')},
                            {"bytes", 9}};
    const Json signed_manifest = release.signed_manifest(published);
    // The unaltered manifest has to pass first, or the refusals below would prove nothing about
    // the changes.
    ASSERT_TRUE(parse_manifest(signed_manifest.dump(), "http://site", release.public_key()).ok());

    // Takes the manifest by value, so each case starts from an unaltered copy.
    const auto with = [](Json manifest, const char* field, Json value) {
        manifest[field] = std::move(value);
        return manifest;
    };
    // Gives "offered" on success, so a manifest accepted by mistake shows up as a plain text
    // mismatch.
    const auto refused = [](const Json& manifest, std::string_view key) {
        auto build = parse_manifest(manifest.dump(), "http://site", key);
        return build.ok() ? std::string("offered") : build.error().message;
    };
    const std::string not_signed = "the manifest is not signed, so nothing it names is installed";
    const std::string wrong = "the manifest's signature is not the release key's, so nothing it names is installed";
    EXPECT_EQ(refused(published, release.public_key()), not_signed);
    // A null signature is treated like an absent one, while the wrong types and values below count
    // as a signature that does not match.
    EXPECT_EQ(refused(with(published, "signature", nullptr), release.public_key()), not_signed);
    EXPECT_EQ(refused(signed_manifest, testing::ReleaseSigner().public_key()), wrong);
    // A number must be refused without a throw, and "zz" is text but not hexadecimal.
    EXPECT_EQ(refused(with(signed_manifest, "signature", 7), release.public_key()), wrong);
    EXPECT_EQ(refused(with(signed_manifest, "signature", "zz"), release.public_key()), wrong);
    // Each new value is valid for its field, such as 10 bytes in place of 9, so only the signature
    // check can refuse it. The old signature is kept in every case, which shows that all five
    // fields are covered by it.
    for (const auto& [field, value] : std::vector<std::pair<std::string, Json>>{{"sha256", std::string(64, 'b')},
                                                                                {"path", "/downloads/evil.deb"},
                                                                                {"version", "9.9.9"},
                                                                                {"notes", "Other notes."},
                                                                                {"bytes", 10}}) {
        EXPECT_EQ(refused(with(signed_manifest, field.c_str(), value), release.public_key()), wrong) << field;
    }
}

}  // namespace
}  // namespace orv::update
