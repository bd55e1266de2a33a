/*
 * Checks how manifest addresses are built and how manifest bodies are read. Accepted bodies are
 * compared field by field; refused ones run through a single parameterised test that expects the
 * exact sentence.
 */
#include <gtest/gtest.h>

#include "update/manifest.hpp"

namespace orv::update {
namespace {

// Two trailing slashes and none have to give the same address.
TEST(ManifestUrl, TrailingSlashesCollapseToOne) {
    EXPECT_EQ(manifest_url("http://site:3000//"), "http://site:3000/downloads/latest-linux.json");
    EXPECT_EQ(manifest_url("http://site:3000"), "http://site:3000/downloads/latest-linux.json");
}

TEST(ParseManifest, PathWithOrWithoutLeadingSlashGivesOneAddress) {
    for (const char* path : {"downloads/orvane_0.2.0.deb", "/downloads/orvane_0.2.0.deb"}) {
        const Json manifest = {
            {"version", "0.2.0"}, {"path", path}, {"sha256", "ab"}, {"notes", "Faster sync."}, {"bytes", 1234}};
        // The base ends in two slashes, so each path variant tests both sides of the join: one
        // slash has to remain whatever the two parts bring.
        auto build = parse_manifest(manifest.dump(), "http://site//");
        ASSERT_TRUE(build.ok()) << build.error().message;
        EXPECT_EQ(build->url, "http://site/downloads/orvane_0.2.0.deb");
        EXPECT_EQ(build->notes, "Faster sync.");
        EXPECT_EQ(build->bytes, 1234);
    }
}

// Only the three required texts are given, which shows that the other two fields are optional.
TEST(ParseManifest, AbsentNotesAndBytesReadAsNullAndZero) {
    auto build = parse_manifest(R"({"version":"0.2.0","path":"a.deb","sha256":"ab"})", "http://site");
    ASSERT_TRUE(build.ok()) << build.error().message;
    EXPECT_EQ(build->notes, std::nullopt);
    EXPECT_EQ(build->bytes, 0);
    EXPECT_EQ(to_json(*build)["notes"], Json());
}

// One body and the full message it has to produce.
struct RefusedCase {
    const char* body;
    const char* error;
};

class RefusedManifest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedManifest, SaysWhy) {
    auto build = parse_manifest(GetParam().body, "http://site");
    ASSERT_FALSE(build.ok());
    // Compares the whole message, so rewording an error in the parser means changing the case here
    // too.
    EXPECT_EQ(build.error().message, GetParam().error);
}

// Each body passes the checks that come before the one it is meant to fail. The text "9" for bytes
// is reached only because the three texts are valid, and the empty sha256 is text, so it gets as
// far as the final check for empty values.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RefusedManifest,
    ::testing::Values(RefusedCase{"<html><body>Sign in to the hotel wifi</body></html>", "the answer is not JSON"},
                      RefusedCase{"[1, 2]", "the answer is not a JSON object"},
                      RefusedCase{R"({"path":"a.deb","sha256":"ab"})", "missing field `version`"},
                      RefusedCase{R"({"version":2,"path":"a.deb","sha256":"ab"})", "field `version` is not text"},
                      RefusedCase{R"({"version":"1","path":"a.deb","sha256":"ab","bytes":"9"})",
                                  "field `bytes` is not a whole number"},
                      RefusedCase{R"({"version":"1","path":"a.deb","sha256":""})", "the manifest is missing a field"}));

}  // namespace
}  // namespace orv::update
