/*
 * Feeds one throttle a fixed series of reports at made-up times, so the real clock plays no part.
 * The order of the steps matters, since each is judged against the state the earlier ones left.
 */
#include "download/progress_throttle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orv::download {
namespace {

using namespace std::chrono_literals;
using Clock = ProgressThrottle::Clock;

struct Step {
    Progress progress;
    Clock::duration at;
    bool passes;
};

TEST(ProgressThrottleTest, PassesPhaseChangesTheFirstAndLastChunkAndOneChunkPerInterval) {
    // The chunk at 1 ms passes and starts the 100 ms interval, so 99 ms is held back and 101 ms
    // passes. The one at 162 ms passes because verifying came in between and made it a first chunk
    // again.
    const std::vector<Step> steps = {
        {{Phase::connecting, 0, 100}, 0ms, true},      {{Phase::downloading, 10, 100}, 1ms, true},
        {{Phase::downloading, 20, 100}, 50ms, false},  {{Phase::downloading, 30, 100}, 99ms, false},
        {{Phase::downloading, 40, 100}, 101ms, true},  {{Phase::downloading, 50, 100}, 150ms, false},
        {{Phase::downloading, 100, 100}, 160ms, true}, {{Phase::verifying, 100, 100}, 161ms, true},
        {{Phase::downloading, 10, 100}, 162ms, true},  {{Phase::downloading, 120, 100}, 163ms, true},
        {{Phase::storing, 100, 100}, 164ms, true},
    };
    ProgressThrottle throttle(100ms);
    const Clock::time_point start;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        EXPECT_EQ(throttle.admits(step.progress, start + step.at), step.passes) << "step " << index;
    }
}

}  // namespace
}  // namespace orv::download
