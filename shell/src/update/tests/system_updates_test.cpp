/*
 * Checks how the repository address is built from the site address and how apt policy text is
 * searched for it. One sample lists the repository as a source; the other knows the package only
 * from the local dpkg status.
 */
#include <gtest/gtest.h>

#include "update/system_updates.hpp"

namespace orv::update {
namespace {

constexpr std::string_view from_repository = R"(orvane-presenter:
  Installed: 0.1.28
  Candidate: 0.1.29
  Version table:
     0.1.29 500
        500 http://127.0.0.1:3000/downloads/apt stable/main amd64 Packages
 *** 0.1.28 100
        100 /var/lib/dpkg/status
)";

constexpr std::string_view installed_by_hand = R"(orvane-presenter:
  Installed: 0.1.28
  Candidate: 0.1.28
  Version table:
 *** 0.1.28 100
        100 /var/lib/dpkg/status
)";

TEST(SystemUpdates, TheRepositoryIsTheDownloadsFolderOfTheSite) {
    // Both trailing slashes must go, or the address would differ from the one in the policy text.
    EXPECT_EQ(repository_url("http://127.0.0.1:3000//"), "http://127.0.0.1:3000/downloads/apt");
}

TEST(SystemUpdates, OnlyAPolicyOfferingThePackageFromThatRepositoryCounts) {
    EXPECT_TRUE(policy_names_repository(from_repository, "http://127.0.0.1:3000/downloads/apt"));
    EXPECT_FALSE(policy_names_repository(installed_by_hand, "http://127.0.0.1:3000/downloads/apt"));
    // Another site's repository, or one whose address merely starts the same way, is not this one.
    EXPECT_FALSE(policy_names_repository(from_repository, "http://library.example/downloads/apt"));
    // A plain substring search would find this address inside the longer one ending in "apt".
    EXPECT_FALSE(policy_names_repository(from_repository, "http://127.0.0.1:3000/downloads/ap"));
}

}  // namespace
}  // namespace orv::update
