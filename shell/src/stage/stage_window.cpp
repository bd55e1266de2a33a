/*
 * Works out where the Stage window goes, what it loads and how the windows are reported; the
 * functions work from their arguments and keep no state. place_stage chooses between filling a
 * second monitor and a window fitted to the one screen. stage_after_monitor_change asks it for a
 * fresh placement, then weighs that against where the Stage is now, so both follow one rule for
 * choosing a monitor.
 */
#include "stage/stage_window.hpp"

#include <algorithm>
#include <optional>

#include "core/identity.hpp"

namespace orv::stage {
namespace {

constexpr int stage_width = 1440;
constexpr int stage_height = 810;

// The Stage's own size, shrunk with its shape kept until it fits, centred.
platform::ScreenArea windowed_within(const platform::ScreenArea& workarea) {
    int width = stage_width;
    int height = stage_height;
    if (workarea.width < width || workarea.height < height) {
        // Compares the two shapes by cross-multiplying, so no fraction is lost before the choice.
        // A work area of 1366 by 736 gives 1106460 against 1059840, so the height limits: the
        // width becomes 736 * 1440 / 810 = 1308 and the window starts (1366 - 1308) / 2 = 29 in
        // from the left.
        const bool width_limited = workarea.width * stage_height <= workarea.height * stage_width;
        width = width_limited ? workarea.width : workarea.height * stage_width / stage_height;
        height = width_limited ? workarea.width * stage_height / stage_width : workarea.height;
    }
    return {workarea.x + (workarea.width - width) / 2, workarea.y + (workarea.height - height) / 2, width, height};
}

}  // namespace

std::string stage_title(Mounted mounted) {
    std::string title = std::string(identity::product_name) + " " + std::string(identity::version) + " \u2014 Stage";
    if (mounted == Mounted::yes) title += " \u2014 app loaded";
    return title;
}

std::string start_page_beside(std::string_view main_window_uri, std::string_view fallback) {
    const auto scheme_end = main_window_uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::string(fallback);
    // The search starts past the "://" so that its slashes are not taken for the path. With no
    // path, query or fragment it gives npos, and substr then keeps the whole address.
    const auto path_start = main_window_uri.find_first_of("/?#", scheme_end + 3);
    return std::string(main_window_uri.substr(0, path_start)) + "/index.html";
}

platform::WindowSpec stage_window_spec(std::string start_page) {
    return platform::WindowSpec{
        .label = std::string(stage_label),
        .title = stage_title(Mounted::no),
        .uri = std::move(start_page),
        .width = stage_width,
        .height = stage_height,
        .min_width = 640,
        .min_height = 360,
        .fullscreen = false,
        .init_script = "window.__ORVANE_STAGE__ = true;",
        .application_id = std::string(stage_application_id),
    };
}

StagePlacement place_stage(const std::vector<platform::Monitor>& monitors, std::optional<std::size_t> cockpit_monitor) {
    // An unknown cockpit monitor counts as monitor 0, so the Stage goes to monitor 1 when there is
    // one.
    const std::size_t cockpit = cockpit_monitor.value_or(0);
    if (monitors.size() >= 2) {
        const std::size_t other = cockpit == 0 ? 1 : 0;
        return {.mode = StagePlacement::Mode::fullscreen, .monitor = other, .area = monitors[other].geometry};
    }
    if (monitors.empty()) {
        return {.mode = StagePlacement::Mode::windowed, .monitor = 0, .area = {0, 0, stage_width, stage_height}};
    }
    return {.mode = StagePlacement::Mode::windowed, .monitor = 0, .area = windowed_within(monitors[0].workarea)};
}

StageMove stage_after_monitor_change(const std::vector<platform::Monitor>& monitors, StageWhere stage,
                                     std::optional<std::size_t> cockpit_monitor) {
    const auto placement = place_stage(monitors, cockpit_monitor);
    if (stage.mode == StagePlacement::Mode::fullscreen) {
        const bool monitor_gone = !stage.monitor || *stage.monitor >= monitors.size();
        // False for an empty stage.monitor, as an empty optional equals no value; monitor_gone has
        // covered that case.
        const bool beside_cockpit = stage.monitor == cockpit_monitor.value_or(0) && monitors.size() >= 2;
        const bool alone = monitors.size() < 2;
        if (monitor_gone || beside_cockpit || alone) return {StageMove::Kind::move, placement};
        return {};
    }
    // place_stage asks for fullscreen only with two or more monitors, so a windowed Stage on one
    // screen stays put.
    if (placement.mode == StagePlacement::Mode::fullscreen) return {StageMove::Kind::offer, placement};
    return {};
}

Json window_report_json(std::vector<WindowSnapshot> windows, Mounted stage_mounted, Compositing compositing,
                        platform::DisplayBackend backend) {
    std::sort(windows.begin(), windows.end(),
              [](const WindowSnapshot& a, const WindowSnapshot& b) { return a.label < b.label; });
    Json report = Json::array();
    for (auto& window : windows) {
        // Has to be worked out before the label is moved into the report below, which leaves
        // window.label unspecified.
        const bool mounted = window.label == stage_label && stage_mounted == Mounted::yes;
        report.push_back({{"label", std::move(window.label)},
                          {"url", std::move(window.url)},
                          {"visible", window.visible},
                          {"title", std::move(window.title)},
                          {"mounted", mounted},
                          {"minimised", window.minimised},
                          {"monitor", window.monitor ? Json(*window.monitor) : Json()},
                          {"composited", compositing == Compositing::running},
                          {"backend", platform::backend_name(backend)}});
    }
    return report;
}

}  // namespace orv::stage
