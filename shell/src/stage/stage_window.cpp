#include "stage/stage_window.hpp"

#include <algorithm>

#include "core/identity.hpp"

namespace orv::stage {

std::string stage_title(Mounted mounted) {
    std::string title = std::string(identity::product_name) + " " + std::string(identity::version) + " \u2014 Stage";
    if (mounted == Mounted::yes) title += " \u2014 app loaded";
    return title;
}

std::string start_page_beside(std::string_view main_window_uri, std::string_view fallback) {
    const auto scheme_end = main_window_uri.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::string(fallback);
    const auto path_start = main_window_uri.find_first_of("/?#", scheme_end + 3);
    return std::string(main_window_uri.substr(0, path_start)) + "/index.html";
}

platform::WindowSpec stage_window_spec(std::string start_page) {
    return platform::WindowSpec{
        .label = std::string(stage_label),
        .title = stage_title(Mounted::no),
        .uri = std::move(start_page),
        .width = 1440,
        .height = 810,
        .min_width = 640,
        .min_height = 360,
        .fullscreen = true,
        .init_script = "window.__ORVANE_STAGE__ = true;",
    };
}

Json window_report_json(std::vector<WindowSnapshot> windows, Mounted stage_mounted) {
    std::sort(windows.begin(), windows.end(),
              [](const WindowSnapshot& a, const WindowSnapshot& b) { return a.label < b.label; });
    Json report = Json::array();
    for (auto& window : windows) {
        const bool mounted = window.label == stage_label && stage_mounted == Mounted::yes;
        report.push_back({{"label", std::move(window.label)},
                          {"url", std::move(window.url)},
                          {"visible", window.visible},
                          {"title", std::move(window.title)},
                          {"mounted", mounted}});
    }
    return report;
}

}  // namespace orv::stage
