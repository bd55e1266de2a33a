/*
 * Checks that the lanes keep command kinds apart: stalled work of one kind holds up no other, and
 * a record write is still made by a drain given no time. Stall supplies jobs that block on one
 * shared future, and answer_of turns the main context until a reply lands.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include "app/lanes.hpp"
#include "platform/main_thread.hpp"

namespace {

using orv::Json;
using orv::Result;
using orv::app::Lanes;
using orv::bridge::CommandKind;

// Runs the main context here until the reply arrives, as the shell's main loop would.
Result<Json> answer_of(Lanes& lanes, CommandKind kind, std::function<Result<Json>()> job) {
    // Shared with the reply, so one that comes after the deadline still writes to live memory.
    auto answer = std::make_shared<std::optional<Result<Json>>>();
    lanes.run(kind, std::move(job), [answer](Result<Json> outcome) { *answer = std::move(outcome); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer->has_value() && std::chrono::steady_clock::now() < deadline) orv::platform::run_waiting_turn();
    if (!answer->has_value()) return orv::fail("no answer");
    return std::move(**answer);
}

// Work that holds its lane until the test lets it go.
class Stall {
  public:
    std::function<Result<Json>()> job() {
        // Each job holds its own copy of the shared future, so one release frees them all and no
        // job refers back to the Stall.
        return [released = m_released] {
            released.wait();
            return Result<Json>(Json("released"));
        };
    }
    void release() { m_release.set_value(); }

  private:
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

TEST(Lanes, WorkOfOneKindNeverWaitsBehindAnotherThatStalls) {
    Lanes lanes;
    Stall stall;
    // Nine jobs wait on the one stall, so three kinds hold unfinished work while window and record
    // must answer.
    for (const auto kind : {CommandKind::transfer, CommandKind::transfer, CommandKind::transfer, CommandKind::transfer,
                            CommandKind::transfer, CommandKind::transfer, CommandKind::update, CommandKind::update,
                            CommandKind::credential}) {
        lanes.run(kind, stall.job(), [](const Result<Json>&) {});
    }

    for (const auto kind : {CommandKind::window, CommandKind::record}) {
        const auto answer = answer_of(lanes, kind, [] { return Result<Json>(Json("answered")); });
        ASSERT_TRUE(answer.ok()) << answer.error().message;
        EXPECT_EQ(*answer, Json("answered"));
    }
    stall.release();
}

TEST(Lanes, AtExitEveryStateWriteIsMadeWhileTheKeyringStillStalls) {
    Lanes lanes;
    Stall keyring;
    lanes.run(CommandKind::credential, keyring.job(), [](const Result<Json>&) {});
    auto written = std::make_shared<bool>(false);
    lanes.run(
        CommandKind::record,
        [written] {
            *written = true;
            return Result<Json>(Json());
        },
        [](const Result<Json>&) {});

    // With zero seconds allowed and the keyring job still blocked, the write must be over when
    // drain returns, because the flag is read straight after.
    lanes.drain(std::chrono::seconds(0));

    EXPECT_TRUE(*written);
    keyring.release();
}

}  // namespace
