#include "hotkeys/commands.hpp"

#include <cstdint>
#include <memory>
#include <set>

#include "bridge/events.hpp"
#include "hotkeys/shortcut_service.hpp"
#include "platform/gtk_window.hpp"
#include "platform/x11_hotkeys.hpp"

namespace orv::hotkeys {
namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;

struct Hotkeys {
    ShortcutService service;
    // Windows whose closing already releases their shortcuts.
    std::set<std::uint64_t> watched;
};

// A window that closes without unregistering (the rep closing the Stage)
// must not leave its keys taken from every other application.
void release_when_closed(const std::shared_ptr<Hotkeys>& hotkeys, platform::AppWindow& window) {
    if (!hotkeys->watched.insert(window.id()).second) return;
    struct Watch {
        std::shared_ptr<Hotkeys> hotkeys;
        std::uint64_t id;
        std::string label;
    };
    g_signal_connect_data(
        window.gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            const auto* watch = static_cast<Watch*>(data);
            watch->hotkeys->watched.erase(watch->id);
            watch->hotkeys->service.remove_all(watch->label);
        }),
        new Watch{hotkeys, window.id(), window.label()},
        [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); }, GConnectFlags{});
}

}  // namespace

void register_hotkey_commands(bridge::CommandTable& table, ShellContext& context) {
    auto hotkeys = std::make_shared<Hotkeys>(Hotkeys{
        ShortcutService(platform::X11KeyGrabber::open,
                        [&windows = context.windows](const std::string& label, const std::string& accelerator,
                                                     platform::KeyState state) {
                            auto* window = windows.find(label);
                            if (window == nullptr) return;
                            const Json payload{
                                {"accelerator", accelerator},
                                {"state", state == platform::KeyState::pressed ? "Pressed" : "Released"}};
                            window->evaluate(bridge::event_script("global-shortcut", payload));
                        }),
        {},
    });

    table.add({"shortcut_register",
               {{"accelerator", ArgType::text}},
               CommandKind::immediate,
               [hotkeys, &windows = context.windows](const Args& args, const Caller& caller) -> Result<Json> {
                   auto* window = windows.find(caller.window_label);
                   if (window == nullptr) return fail("could not register the shortcut: the window has closed");
                   if (auto added = hotkeys->service.add(caller.window_label, args.text("accelerator")); !added) {
                       return added.error();
                   }
                   release_when_closed(hotkeys, *window);
                   return Json();
               }});
    table.add({"shortcut_unregister_all",
               {},
               CommandKind::immediate,
               [hotkeys](const Args&, const Caller& caller) -> Result<Json> {
                   hotkeys->service.remove_all(caller.window_label);
                   return Json();
               }});
}

}  // namespace orv::hotkeys
