/*
 * Checks that wait_until_clear returns at once while no stage is open, and that a waiting thread
 * gets through after stage_closed when one was.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/meeting_gate.hpp"

namespace orv {
namespace {

TEST(MeetingGate, WorkWaitsWhileAStageIsUpAndGoesOnOnceItCloses) {
    MeetingGate meeting;
    meeting.wait_until_clear();

    meeting.stage_opened();
    std::atomic<bool> went_on{false};
    std::jthread install([&] {
        meeting.wait_until_clear();
        went_on = true;
    });
    EXPECT_FALSE(went_on);
    meeting.stage_closed();
    install.join();
    EXPECT_TRUE(went_on);
}

}  // namespace
}  // namespace orv
