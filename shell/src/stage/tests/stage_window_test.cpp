/*
 * Checks the Stage's titles, start page, placement, reaction to monitor changes and the window
 * report by calling the functions directly with made-up monitors and windows. The address and
 * monitor tests loop over tables of cases, and a failure names the address, monitor count or
 * layout it came from. Expected areas of a windowed Stage are written out as numbers, so a change
 * to its size or rounding has to be matched here.
 */
#include <gtest/gtest.h>

#include "core/identity.hpp"
#include "stage/stage_window.hpp"

namespace {

using orv::platform::DisplayBackend;
using orv::stage::Compositing;
using orv::stage::Mounted;

TEST(StageTitle, SaysWhetherThePageReportedAndNamesNothingElse) {
    const std::string version(orv::identity::version);
    // The product name is spelled out while the version is read from identity, so a new version
    // needs no change here but a new name does.
    EXPECT_EQ(orv::stage::stage_title(Mounted::no), "Orvane Presenter " + version + " \u2014 Stage");
    EXPECT_EQ(orv::stage::stage_title(Mounted::yes), "Orvane Presenter " + version + " \u2014 Stage \u2014 app loaded");
}

TEST(StartPageBeside, KeepsTheMainWindowsOriginAndDropsItsRoute) {
    // A path, a query and a fragment each end the origin, and the port stays part of it. The last
    // two cases have no scheme separator, so the fallback comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"app://ui/index.html", "app://ui/index.html"},
        {"app://ui/index.html?stage=1#/present", "app://ui/index.html"},
        {"app://ui", "app://ui/index.html"},
        {"http://127.0.0.1:5273/library/item?x=1", "http://127.0.0.1:5273/index.html"},
        {"http://127.0.0.1:5273#/watch", "http://127.0.0.1:5273/index.html"},
        {"unknown", "fallback"},
        {"", "fallback"},
    };
    for (const auto& [main_uri, expected] : cases) {
        EXPECT_EQ(orv::stage::start_page_beside(main_uri, "fallback"), expected) << main_uri;
    }
}

TEST(PlaceStage, FillsAMonitorTheCockpitIsNotOnOrSitsBehindItOnOneScreen) {
    using orv::platform::Monitor;
    using orv::stage::StagePlacement;
    // Each monitor is its full geometry followed by the work area that panels leave free; a
    // fullscreen Stage takes the first, a windowed one is centred in the second.
    const Monitor left{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}};
    const Monitor right{{1920, 0, 1280, 800}, {1920, 0, 1280, 800}};
    const Monitor laptop{{0, 0, 1366, 768}, {0, 32, 1366, 736}};
    const Monitor large{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}};
    struct Case {
        std::vector<Monitor> monitors;
        std::optional<std::size_t> cockpit;
        StagePlacement expected;
    };
    // With the cockpit on monitor 2 the Stage takes 0, the first free index. In the 2560 by 1400
    // work area the margins are (2560 - 1440) / 2 = 560 and (1400 - 810) / 2 = 295. The laptop's y
    // of 32 is the work area's own offset, as the Stage uses its full height of 736.
    const std::vector<Case> cases = {
        {{left, right}, 0, {StagePlacement::Mode::fullscreen, 1, right.geometry}},
        {{left, right}, 1, {StagePlacement::Mode::fullscreen, 0, left.geometry}},
        {{left, right, large}, 2, {StagePlacement::Mode::fullscreen, 0, left.geometry}},
        {{left, right}, std::nullopt, {StagePlacement::Mode::fullscreen, 1, right.geometry}},
        // One screen: the Stage's own size where it fits, centred in what panels leave free.
        {{large}, 0, {StagePlacement::Mode::windowed, 0, {560, 295, 1440, 810}}},
        // Smaller, with its shape kept, where it does not.
        {{laptop}, 0, {StagePlacement::Mode::windowed, 0, {29, 32, 1308, 736}}},
        {{}, std::nullopt, {StagePlacement::Mode::windowed, 0, {0, 0, 1440, 810}}},
    };
    for (const auto& [monitors, cockpit, expected] : cases) {
        EXPECT_EQ(orv::stage::place_stage(monitors, cockpit), expected) << monitors.size() << " monitors";
    }
}

TEST(StageAfterMonitorChange, MovesAStageThatLostItsMonitorAndOffersOneThatGainedOne) {
    using orv::platform::Monitor;
    using orv::stage::StageMove;
    using orv::stage::StagePlacement;
    using orv::stage::StageWhere;
    using Mode = StagePlacement::Mode;
    const Monitor laptop{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}};
    const Monitor projector{{1920, 0, 1280, 720}, {1920, 0, 1280, 720}};
    const Monitor spare{{3200, 0, 1920, 1080}, {3200, 0, 1920, 1080}};
    // The laptop's work area starts 32 down and is 1048 high, so y is 32 + (1048 - 810) / 2 = 151,
    // and x is (1920 - 1440) / 2 = 240.
    const StagePlacement behind_cockpit{Mode::windowed, 0, {240, 151, 1440, 810}};
    struct Case {
        const char* layout;
        std::vector<Monitor> monitors;
        StageWhere stage;
        std::optional<std::size_t> cockpit;
        StageMove expected;
    };
    // Indices are positions in the new list, so index 2 in a list of two means the monitor is
    // gone, though another is there to move to. A bare {} expects a stay with a default placement,
    // as StageMove compares the placement too.
    const std::vector<Case> cases = {
        {"second monitor unplugged under a fullscreen Stage",
         {laptop},
         {Mode::fullscreen, 1},
         0,
         {StageMove::Kind::move, behind_cockpit}},
        {"the index the shell knew is out of range",
         {laptop},
         {Mode::fullscreen, 3},
         0,
         {StageMove::Kind::move, behind_cockpit}},
        {"the Stage's monitor went, another remains",
         {laptop, spare},
         {Mode::fullscreen, 2},
         0,
         {StageMove::Kind::move, {Mode::fullscreen, 1, spare.geometry}}},
        {"the Stage now on the cockpit's monitor",
         {projector, laptop},
         {Mode::fullscreen, 0},
         0,
         {StageMove::Kind::move, {Mode::fullscreen, 1, laptop.geometry}}},
        {"a monitor added beside a fullscreen Stage", {laptop, projector, spare}, {Mode::fullscreen, 1}, 0, {}},
        {"a second monitor plugged in beside a windowed Stage",
         {laptop, projector},
         {Mode::windowed, 0},
         0,
         {StageMove::Kind::offer, {Mode::fullscreen, 1, projector.geometry}}},
        {"still one screen", {laptop}, {Mode::windowed, 0}, 0, {}},
        {"no monitor reported at all",
         {},
         {Mode::fullscreen, 1},
         std::nullopt,
         {StageMove::Kind::move, {Mode::windowed, 0, {0, 0, 1440, 810}}}},
    };
    for (const auto& [layout, monitors, stage, cockpit, expected] : cases) {
        EXPECT_EQ(orv::stage::stage_after_monitor_change(monitors, stage, cockpit), expected) << layout;
    }
}

TEST(WindowReport, SortsByLabelBytesAndMarksOnlyTheStageMounted) {
    // Given out of label order so that the sort shows. The report function takes its list by
    // value, so moving strings out of it leaves this one whole for the second call.
    const std::vector<orv::stage::WindowSnapshot> windows = {
        {"stage", "app://ui/index.html", false, "Stage", true, 0},
        {"main", "app://ui/index.html", true, "Main", false, 0},
        {"Zeta", "unknown", false, "", false, std::nullopt},
    };
    const auto mounted = orv::stage::window_report_json(windows, Mounted::yes, Compositing::none, DisplayBackend::x11);
    ASSERT_EQ(mounted.size(), 3U);
    // Upper case sorts before lower case in byte order.
    EXPECT_EQ(mounted[0]["label"], "Zeta");
    EXPECT_EQ(mounted[1]["label"], "main");
    EXPECT_EQ(mounted[2]["label"], "stage");
    EXPECT_EQ(mounted[0]["mounted"], false);
    EXPECT_EQ(mounted[1]["mounted"], false);
    EXPECT_EQ(mounted[2]["mounted"], true);
    // Compares the whole object, so a field added to the report or dropped from it fails here
    // until this list agrees.
    EXPECT_EQ(mounted[2], (orv::Json{{"label", "stage"},
                                     {"url", "app://ui/index.html"},
                                     {"visible", false},
                                     {"title", "Stage"},
                                     {"mounted", true},
                                     {"minimised", true},
                                     {"monitor", 0},
                                     {"composited", false},
                                     {"backend", "x11"}}));
    EXPECT_EQ(mounted[0]["monitor"], nullptr);

    const auto not_mounted =
        orv::stage::window_report_json(windows, Mounted::no, Compositing::running, DisplayBackend::wayland);
    EXPECT_EQ(not_mounted[2]["mounted"], false);
    // Compositing belongs to the desktop, not to the Stage, so it shows on the main window's entry
    // as well.
    EXPECT_EQ(not_mounted[1]["composited"], true);
    EXPECT_EQ(not_mounted[1]["backend"], "wayland");
    EXPECT_TRUE(orv::stage::window_report_json({}, Mounted::yes, Compositing::none, DisplayBackend::x11).empty());
}

}  // namespace
