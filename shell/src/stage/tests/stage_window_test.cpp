#include <gtest/gtest.h>

#include "stage/stage_window.hpp"

namespace {

using orv::stage::Mounted;

TEST(StageTitle, SaysWhetherThePageReportedAndNamesNothingElse) {
    EXPECT_EQ(orv::stage::stage_title(Mounted::no), "Orvane Presenter 0.1.28 \u2014 Stage");
    EXPECT_EQ(orv::stage::stage_title(Mounted::yes), "Orvane Presenter 0.1.28 \u2014 Stage \u2014 app loaded");
}

TEST(StartPageBeside, KeepsTheMainWindowsOriginAndDropsItsRoute) {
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

TEST(WindowReport, SortsByLabelBytesAndMarksOnlyTheStageMounted) {
    const std::vector<orv::stage::WindowSnapshot> windows = {
        {"stage", "app://ui/index.html", true, "Stage"},
        {"main", "app://ui/index.html", true, "Main"},
        {"Zeta", "unknown", false, ""},
    };
    const auto mounted = orv::stage::window_report_json(windows, Mounted::yes);
    ASSERT_EQ(mounted.size(), 3U);
    // Upper case sorts before lower case in byte order.
    EXPECT_EQ(mounted[0]["label"], "Zeta");
    EXPECT_EQ(mounted[1]["label"], "main");
    EXPECT_EQ(mounted[2]["label"], "stage");
    EXPECT_EQ(mounted[0]["mounted"], false);
    EXPECT_EQ(mounted[1]["mounted"], false);
    EXPECT_EQ(mounted[2]["mounted"], true);
    EXPECT_EQ(mounted[2], (orv::Json{{"label", "stage"},
                                     {"url", "app://ui/index.html"},
                                     {"visible", true},
                                     {"title", "Stage"},
                                     {"mounted", true}}));

    const auto not_mounted = orv::stage::window_report_json(windows, Mounted::no);
    EXPECT_EQ(not_mounted[2]["mounted"], false);
    EXPECT_TRUE(orv::stage::window_report_json({}, Mounted::yes).empty());
}

}  // namespace
