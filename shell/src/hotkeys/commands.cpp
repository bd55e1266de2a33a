/*
 * Connects the page's shortcut commands to one ShortcutService, which the command handlers and the
 * window-closing hook share through a shared_ptr. Registering passes the caller's window label and
 * accelerator to the service; a key press comes back through the deliver callback, which sends the
 * event to the window with that label.
 */
#include "hotkeys/commands.hpp"

#include <memory>

#include "bridge/events.hpp"
#include "hotkeys/shortcut_service.hpp"
#include "platform/gtk_window.hpp"
#include "platform/x11_hotkeys.hpp"

namespace orv::hotkeys {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

namespace {

constexpr std::string_view shortcut_event = "global-shortcut";

}  // namespace

void register_hotkey_commands(bridge::CommandTable& table, ShellContext& context) {
    auto hotkeys = std::make_shared<ShortcutService>(
        platform::X11KeyGrabber::open,
        [&windows = context.windows](const std::string& label, const std::string& accelerator,
                                     platform::KeyState state) {
            auto* window = windows.find(label);
            // The window is looked up by label for each press, and a press for a label no longer
            // found is dropped.
            if (window == nullptr) return;
            const Json payload{{"accelerator", accelerator},
                               {"state", state == platform::KeyState::pressed ? "Pressed" : "Released"}};
            window->evaluate(bridge::event_script(shortcut_event, payload));
        });
    // A window that closes without unregistering (the rep closing the Stage)
    // must not leave its keys taken from every other application.
    context.windows.on_destroyed([hotkeys](const std::string& label) { hotkeys->remove_all(label); });

    // Sent to the window that registered the key only, not to every window.
    table.add_event({std::string(shortcut_event), shape::object({{"accelerator", shape::text()},
                                                                 {"state", shape::one_of({"Pressed", "Released"})}})});
    table.add({"shortcut_register",
               {{"accelerator", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [hotkeys, &windows = context.windows](const Args& args, const Caller& caller) -> Result<Json> {
                   // The closing hook is what releases a window's keys, so a registration for a
                   // window already gone could be left with nothing to undo it.
                   if (windows.find(caller.window_label) == nullptr) {
                       return fail("could not register the shortcut: the window has closed");
                   }
                   if (auto added = hotkeys->add(caller.window_label, args.text("accelerator")); !added) {
                       return added.error();
                   }
                   return Json();
               }});
    table.add({"shortcut_unregister_all",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [hotkeys](const Args&, const Caller& caller) -> Result<Json> {
                   // Only the caller's label is passed on, so other windows keep their keys.
                   hotkeys->remove_all(caller.window_label);
                   return Json();
               }});
}

}  // namespace orv::hotkeys
