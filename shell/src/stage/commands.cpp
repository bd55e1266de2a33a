#include "stage/commands.hpp"

#include "bridge/events.hpp"
#include "platform/display_backend.hpp"
#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"
#include "schemes/ui_assets.hpp"
#include "stage/stage_window.hpp"

namespace orv::stage {
namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

constexpr unsigned title_delay_seconds = 4;

Mounted mounted_flag(const ShellContext& context) {
    return context.stage_mounted ? Mounted::yes : Mounted::no;
}

// Whichever window is the Stage when this runs gets the title; it may be a
// newer one than the rule was scheduled for, or none at all.
void apply_title_rule(ShellContext& context) {
    if (auto* stage = context.windows.find(std::string(stage_label))) {
        stage->set_title(stage_title(mounted_flag(context)));
    }
}

// The context lives as long as the main loop that runs the timeout.
void start_title_timer(ShellContext& context) {
    platform::after_seconds(title_delay_seconds, [&context] { apply_title_rule(context); });
}

void tell_pages(ShellContext& context, std::string_view state) {
    context.events.emit_to_all(std::string(stage_window_event), Json{{"state", state}});
}

// A minimised Stage sends the meeting nothing, so an entry brings it back; the
// window manager may hand it the focus as it does, and the rep driving the
// cockpit gets it straight back.
void restore_behind_cockpit(platform::AppWindow& stage, platform::AppWindow* main_window) {
    const bool cockpit_had_focus = main_window != nullptr && main_window->active();
    stage.restore();
    if (cockpit_had_focus) main_window->present();
}

Result<Json> open_on_main(ShellContext& context) {
    auto* main_window = context.windows.find("main");
    // Every move in a presentation asks for the Stage; once it is open it is
    // left exactly as the rep arranged it, never raised over the cockpit,
    // unless the rep minimised it.
    if (auto* existing = context.windows.find(std::string(stage_label))) {
        if (existing->minimised()) restore_behind_cockpit(*existing, main_window);
        return Json();
    }
    context.stage_mounted = false;
    const auto window_spec =
        stage_window_spec(start_page_beside(main_window != nullptr ? main_window->uri() : "", schemes::ui_start_page));
    // A driven session can only reach the Stage page if its view is driven too.
    const auto automation = main_window != nullptr ? main_window->automation() : platform::Automation::off;
    auto& stage = context.windows.create(window_spec, automation);
    context.meeting.stage_opened();
    stage.on_minimised_change([&context](bool minimised) { tell_pages(context, minimised ? "minimised" : "open"); });
    const auto placement =
        place_stage(platform::monitors(), main_window != nullptr ? main_window->monitor_index() : std::nullopt);
    if (placement.mode == StagePlacement::Mode::fullscreen) {
        stage.place_fullscreen_on(placement.monitor);
    } else {
        stage.place_behind(placement.area);
    }
    platform::WindowRegistry::show(stage, window_spec);
    start_title_timer(context);
    return Json();
}

// Sent to every window when a monitor the Stage could fill was plugged in
// beside a windowed Stage: {"monitor": index}. The move is the rep's to accept.
constexpr std::string_view stage_monitor_event = "stage-monitor";

// A meeting shares the Stage window, so when its monitor goes the window comes
// to the screens that remain rather than closing or sitting off screen.
void follow_monitors(ShellContext& context) {
    auto* stage = context.windows.find(std::string(stage_label));
    if (stage == nullptr) return;
    auto* main_window = context.windows.find("main");
    const auto mode = stage->fullscreen() ? StagePlacement::Mode::fullscreen : StagePlacement::Mode::windowed;
    const auto change =
        stage_after_monitor_change(platform::monitors(), {mode, stage->monitor_index()},
                                   main_window != nullptr ? main_window->monitor_index() : std::nullopt);
    switch (change.kind) {
        case StageMove::Kind::stay:
            return;
        case StageMove::Kind::move:
            if (change.placement.mode == StagePlacement::Mode::fullscreen) {
                stage->place_fullscreen_on(change.placement.monitor);
            } else {
                stage->move_to(change.placement.area);
            }
            return;
        case StageMove::Kind::offer:
            context.events.emit_to_all(std::string(stage_monitor_event), Json{{"monitor", change.placement.monitor}});
            return;
    }
}

Result<Json> close_on_main(ShellContext& context) {
    auto* stage = context.windows.find(std::string(stage_label));
    const bool existed = stage != nullptr;
    // Destroyed outright: a close request is something the page could veto.
    if (existed) stage->destroy();
    return Json{{"existed", existed}, {"labels", context.windows.labels()}};
}

}  // namespace

void register_stage_commands(bridge::CommandTable& table, ShellContext& context) {
    // Closed by Stop, by its close button or by the window manager: the
    // cockpit hears of it at once instead of presenting to no one.
    context.windows.on_destroyed([&context](const std::string& label) {
        if (label != stage_label) return;
        context.meeting.stage_closed();
        tell_pages(context, "closed");
    });
    table.add_event(
        {std::string(stage_window_event), shape::object({{"state", shape::one_of({"open", "minimised", "closed"})}})});
    table.add_event({std::string(stage_monitor_event), shape::object({{"monitor", shape::integer()}})});
    platform::on_monitors_change([&context] { follow_monitors(context); });
    // Creating a window from inside an immediate command would keep the main
    // thread from delivering the window's first navigation, so both window
    // changes are window commands: on the main loop, at a turn of their own,
    // where no transfer or keyring call can make them wait.
    table.add({"open_stage_window", {}, shape::nothing(), CommandKind::window, [&context](const Args&, const Caller&) {
                   return open_on_main(context);
               }});
    table.add({"close_stage_window",
               {},
               shape::object({{"existed", shape::boolean()}, {"labels", shape::array_of(shape::text())}}),
               CommandKind::window,
               [&context](const Args&, const Caller&) { return close_on_main(context); }});
    table.add({"stage_set_fullscreen",
               {{"fullscreen", ArgType::boolean}},
               shape::nothing(),
               CommandKind::immediate,
               [&context](const Args& args, const Caller&) -> Result<Json> {
                   auto* stage = context.windows.find(std::string(stage_label));
                   if (stage == nullptr) return fail("the stage window is not open");
                   stage->set_fullscreen(args.boolean("fullscreen"));
                   return Json();
               }});
    table.add({"stage_move_to_monitor",
               {{"monitor", ArgType::integer}},
               shape::nothing(),
               CommandKind::window,
               [&context](const Args& args, const Caller&) -> Result<Json> {
                   auto* stage = context.windows.find(std::string(stage_label));
                   if (stage == nullptr) return fail("could not move the stage window: it is not open");
                   const auto monitor = args.integer("monitor");
                   if (monitor < 0 || static_cast<std::size_t>(monitor) >= platform::monitors().size()) {
                       return fail("could not move the stage window: that monitor is no longer connected");
                   }
                   stage->place_fullscreen_on(static_cast<std::size_t>(monitor));
                   return Json();
               }});
    table.add({"stage_mounted",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [&context](const Args&, const Caller&) -> Result<Json> {
                   context.stage_mounted = true;
                   apply_title_rule(context);
                   return Json();
               }});
    table.add({"window_report",
               {},
               shape::array_of(shape::object({{"label", shape::text()},
                                              {"url", shape::text()},
                                              {"visible", shape::boolean()},
                                              {"title", shape::text()},
                                              {"mounted", shape::boolean()},
                                              {"minimised", shape::boolean()},
                                              {"monitor", shape::or_null(shape::integer())},
                                              {"composited", shape::boolean()},
                                              {"backend", shape::one_of({"x11", "wayland"})}})),
               CommandKind::immediate,
               [&context](const Args&, const Caller&) -> Result<Json> {
                   std::vector<WindowSnapshot> snapshots;
                   for (const auto* window : context.windows.windows()) {
                       snapshots.push_back({window->label(), window->uri(), window->visible(), window->title(),
                                            window->minimised(), window->monitor_index()});
                   }
                   const auto compositing = platform::desktop_composited() ? Compositing::running : Compositing::none;
                   return window_report_json(std::move(snapshots), mounted_flag(context), compositing,
                                             platform::display_backend());
               }});
    table.add({"window_set_fullscreen",
               {{"fullscreen", ArgType::boolean}},
               shape::nothing(),
               CommandKind::immediate,
               [&context](const Args& args, const Caller& caller) -> Result<Json> {
                   auto* window = context.windows.find(caller.window_label);
                   if (window == nullptr) return fail("could not change fullscreen: the window has closed");
                   window->set_fullscreen(args.boolean("fullscreen"));
                   return Json();
               }});
}

}  // namespace orv::stage
