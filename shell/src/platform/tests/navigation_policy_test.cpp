/*
 * Checks is_at_origin against addresses that share an origin's opening characters but not always
 * its end.
 */
#include <gtest/gtest.h>

#include "platform/navigation_policy.hpp"

namespace {

using orv::platform::is_at_origin;

TEST(IsAtOrigin, TakesOnlyTheOriginItselfNotAHostThatMerelyBeginsLikeIt) {
    struct Case {
        const char* uri;
        const char* origin;
        bool at;
    };
    for (const auto& [uri, origin, at] : {
             Case{"app://ui/index.html", "app://ui", true},
             Case{"app://ui", "app://ui", true},
             Case{"app://ui?stage=1", "app://ui", true},
             Case{"app://uix/index.html", "app://ui", false},
             Case{"https://www.youtube.com/embed/x", "https://www.youtube.com", true},
             Case{"https://www.youtube.com.attacker.example/embed/x", "https://www.youtube.com", false},
             Case{"https://www.youtube.com@attacker.example/", "https://www.youtube.com", false},
             Case{"https://www.youtube.com:8443/embed/x", "https://www.youtube.com", false},
             Case{"http://www.youtube.com/embed/x", "https://www.youtube.com", false},
             Case{"app://ui/index.html", "", false},
         }) {
        EXPECT_EQ(is_at_origin(uri, origin), at) << uri << " at " << origin;
    }
}

}  // namespace
