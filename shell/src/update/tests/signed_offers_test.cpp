/*
 * Checks that SignedOffers vouches for a build only after remembering it, and that a copy with
 * another address or checksum gets the same refusal.
 */
#include <gtest/gtest.h>

#include "update/signed_offers.hpp"

namespace orv::update {
namespace {

TEST(SignedOffers, VouchesOnlyForABuildASignedManifestOfferedExactly) {
    const PublishedBuild offered{.version = "0.2.0",
                                 .notes = "Faster sync.",
                                 .url = "http://site/downloads/o.deb",
                                 .sha256 = std::string(64, 'a'),
                                 .bytes = 9};
    SignedOffers offers;
    const std::string refusal =
        "this build was not offered by a manifest signed with the release key, so nothing was installed";
    // Nothing is remembered yet, so even the genuine offer is refused.
    EXPECT_EQ(offers.vouch_for(offered).error().message, refusal);

    offers.remember(offered);
    EXPECT_TRUE(offers.vouch_for(offered).ok());
    // Each copy changes one field, so its refusal shows that this field is compared.
    PublishedBuild elsewhere = offered;
    elsewhere.url = "http://attacker/o.deb";
    PublishedBuild other_bytes = offered;
    other_bytes.sha256 = std::string(64, 'b');
    for (const auto& build : {elsewhere, other_bytes}) EXPECT_EQ(offers.vouch_for(build).error().message, refusal);
}

}  // namespace
}  // namespace orv::update
