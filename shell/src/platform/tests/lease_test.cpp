/*
 * Ends a lease through its optional while keeping a token from it, and checks that the token
 * notices.
 */
#include "platform/lease.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace orv::platform {
namespace {

TEST(Lease, ATokenIsHeldExactlyAsLongAsItsOwnerLives) {
    std::optional<Lease> owner(std::in_place);
    const Lease::Token token = owner->token();
    EXPECT_TRUE(token.held());
    owner.reset();
    EXPECT_FALSE(token.held());
}

}  // namespace
}  // namespace orv::platform
