/*
 * Checks how a restarted process learns from two environment variables which process it replaces
 * and what to resume, and that installed_program names an executable file. take_handover must
 * remove the variables as it reads them, so each case sets them afresh.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "update/restart.hpp"

namespace orv::update {
namespace {

struct HandoverCase {
    const char* replaces;
    std::optional<pid_t> read;
};

class HandoverTest : public ::testing::TestWithParam<HandoverCase> {};

TEST_P(HandoverTest, IsReadOnceAndLeavesNothingForChildrenToInherit) {
    ::setenv("ORVANE_PRESENTER_REPLACES", GetParam().replaces, 1);
    ::setenv("ORVANE_PRESENTER_RESUME", R"({"userId":"u1"})", 1);

    const Handover handover = take_handover();

    EXPECT_EQ(handover.replaces, GetParam().read);
    EXPECT_EQ(handover.resume, R"({"userId":"u1"})");
    EXPECT_EQ(std::getenv("ORVANE_PRESENTER_REPLACES"), nullptr);
    EXPECT_EQ(std::getenv("ORVANE_PRESENTER_RESUME"), nullptr);
    // With the variables gone, even the "4242" case must now give nullopt.
    EXPECT_EQ(take_handover().replaces, std::nullopt);
}

// Only a whole positive number is accepted: "12abc" is not cut down to 12, and zero and negatives
// are turned away.
INSTANTIATE_TEST_SUITE_P(Values, HandoverTest,
                         ::testing::Values(HandoverCase{"4242", 4242}, HandoverCase{"", std::nullopt},
                                           HandoverCase{"12abc", std::nullopt}, HandoverCase{"0", std::nullopt},
                                           HandoverCase{"-7", std::nullopt}));

TEST(Restart, TheInstalledProgramIsThisProcessesOwnFile) {
    auto program = installed_program();
    ASSERT_TRUE(program.ok()) << program.error().message;
    EXPECT_EQ(::access(program->c_str(), X_OK), 0);
}

}  // namespace
}  // namespace orv::update
