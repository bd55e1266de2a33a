#include "platform/main_thread.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace orv::platform {
namespace {

// Today's timers and windows would go on from a worker and fail far from the
// cause, if at all.
TEST(MainThreadDeathTest, AMainThreadOnlyCallFromAWorkerEndsTheProcessNamingTheCall) {
    EXPECT_DEATH(std::thread([] { after_seconds(1, [] {}); }).join(),
                 "after_seconds.*must be called on the main thread");
}

TEST(MainThread, TellsTheMainThreadFromAWorker) {
    EXPECT_TRUE(on_main_thread());
    std::optional<bool> worker;
    std::thread([&worker] { worker = on_main_thread(); }).join();
    EXPECT_EQ(worker, false);
}

}  // namespace
}  // namespace orv::platform
