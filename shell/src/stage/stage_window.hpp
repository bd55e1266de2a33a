#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "platform/display_backend.hpp"
#include "platform/gtk_window.hpp"

namespace orv::stage {

inline constexpr std::string_view stage_label = "stage";

// The Stage's own identity on the desktop: a meeting tool's picker lists it
// apart from the cockpit, so sharing "the presenter" cannot pull the cockpit in.
inline constexpr std::string_view stage_application_id = "com.orvanestudios.presenter.Stage";

// Sent to every window whenever the Stage window is minimised, restored or
// closed: {"state": "minimised" | "open" | "closed"}.
inline constexpr std::string_view stage_window_event = "stage-window";

enum class Mounted { no, yes };

// Whether the desktop keeps a picture of a covered window (a compositing
// manager runs) or draws only what is uncovered.
enum class Compositing { none, running };

// The Stage's title is the one thing still readable when the window is a
// black rectangle in a meeting's window picker, so it says whether the page
// inside ever reported itself, and names nothing else.
std::string stage_title(Mounted mounted);

// The Stage runs the same start page as the main window, on the same origin,
// whether that is the built-in UI or the development server; the fallback is
// for a main window that shows no address yet.
std::string start_page_beside(std::string_view main_window_uri, std::string_view fallback);

platform::WindowSpec stage_window_spec(std::string start_page);

// Where a new Stage goes. With a second monitor it fills one the cockpit is not
// on; on a single screen it is a window the rep shares from behind the cockpit.
struct StagePlacement {
    enum class Mode { fullscreen, windowed };
    Mode mode = Mode::windowed;
    std::size_t monitor = 0;
    // The window's area when windowed.
    platform::ScreenArea area;

    friend bool operator==(const StagePlacement&, const StagePlacement&) = default;
};

StagePlacement place_stage(const std::vector<platform::Monitor>& monitors, std::optional<std::size_t> cockpit_monitor);

// Where the Stage is when the monitors change under it.
struct StageWhere {
    StagePlacement::Mode mode = StagePlacement::Mode::windowed;
    std::optional<std::size_t> monitor;
};

// What a change of monitors asks of an open Stage. A Stage whose monitor went
// (or that now shares one with the cockpit) moves by itself, so the meeting
// keeps its picture without the presentation ending; a Stage in a window that
// gained a monitor is only offered the move, since the rep may have arranged it.
struct StageMove {
    enum class Kind { stay, move, offer };
    Kind kind = Kind::stay;
    // Where to move, or the monitor offered.
    StagePlacement placement;

    friend bool operator==(const StageMove&, const StageMove&) = default;
};

StageMove stage_after_monitor_change(const std::vector<platform::Monitor>& monitors, StageWhere stage,
                                     std::optional<std::size_t> cockpit_monitor);

// What window_report says of one window, read on the main thread.
struct WindowSnapshot {
    std::string label;
    std::string url;
    bool visible = false;
    std::string title;
    bool minimised = false;
    std::optional<std::size_t> monitor;  // none before the window is shown
};

// One StageWindowInfo per window, in byte order of the labels; only the
// Stage can be mounted. Each entry says whether it is minimised, which
// monitor it is on, and whether the desktop keeps its picture when covered,
// which is what a meeting tool sharing it sends, and which windowing system
// the shell draws it through.
Json window_report_json(std::vector<WindowSnapshot> windows, Mounted stage_mounted, Compositing compositing,
                        platform::DisplayBackend backend);

}  // namespace orv::stage
