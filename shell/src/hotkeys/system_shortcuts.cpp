/*
 * Tells the page how the session can take system-wide keys and, where a portal exists, binds keys
 * through it for one window at a time. The commands share one DesktopKeys. portal_shortcut_add
 * collects keys in its wanted list, portal_shortcuts_bind sends that whole list, and the desktop's
 * answer arrives later in a callback that updates granted and reports it as an event. The add
 * command must come first, since it sets the owning window that bind, list and configure check.
 */
#include "hotkeys/system_shortcuts.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events.hpp"
#include "hotkeys/accelerator.hpp"
#include "platform/display_backend.hpp"
#include "platform/gtk_window.hpp"
#include "platform/portal_shortcuts.hpp"

namespace orv::hotkeys {
namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::Caller;
using bridge::CommandKind;
namespace shape = bridge::shape;

constexpr std::string_view portal_event = "portal-shortcuts";

// The portal session belongs to one window: the one that bound it hears its
// keys, and its closing gives them back.
struct DesktopKeys {
    // Held by reference, so the shell context must outlive this object.
    ShellContext& context;
    // Empty until system_keys is first called, then fixed.
    std::optional<platform::SystemKeys> keys;
    // Null unless system_keys found a Wayland display and the connection succeeded, so each use
    // has to check it or rely on a check already made.
    std::unique_ptr<platform::PortalShortcuts> portal;
    // The label of the window that last added a key. It stays set after release, so whether the
    // keys are taken is told by wanted being non-empty, not by this.
    std::string window;
    // The keys to ask for at the next bind, each with its accelerator text as id.
    std::vector<platform::PortalShortcut> wanted;
    // What the desktop gives the keys now, as it last said.
    std::vector<platform::BoundShortcut> granted;

    explicit DesktopKeys(ShellContext& shell) : context(shell) {}

    // Asked once: neither the backend nor the desktop's portal change while we run.
    platform::SystemKeys system_keys() {
        if (keys) return *keys;
        const auto backend = platform::display_backend();
        auto presence = platform::PortalPresence::absent;
        // On X11 choose_system_keys ignores the portal's presence, so no connection is attempted
        // there.
        if (backend == platform::DisplayBackend::wayland) {
            // The handlers hold a plain this, so the object must stay at one address as long as
            // the portal can call them. It is created in place by make_shared and shared by
            // pointer for that reason.
            auto connected = platform::PortalShortcuts::connect({
                .key = [this](const std::string& id, platform::KeyState state) { deliver(id, state); },
                .changed = [this](const std::vector<platform::BoundShortcut>& changed) { retriggered(changed); },
                .lost = [this](const std::string& reason) { refused(reason); },
            });
            // A failed connection is not reported as an error: presence stays absent, the choice
            // becomes window_only, and that answer is kept for later calls.
            if (connected) {
                portal = std::move(*connected);
                presence = platform::PortalPresence::present;
            }
        }
        keys = platform::choose_system_keys(backend, presence);
        return *keys;
    }

    void tell(const std::string& event, const Json& payload) const {
        // The window is looked up at each send, so an event for a window that is gone is dropped.
        if (auto* target = context.windows.find(window)) target->evaluate(bridge::event_script(event, payload));
    }

    void deliver(const std::string& accelerator, platform::KeyState state) const {
        // The portal's id is the accelerator text that portal_shortcut_add stored, so it goes into
        // the payload without translation.
        tell("global-shortcut", Json{{"accelerator", accelerator},
                                     {"state", state == platform::KeyState::pressed ? "Pressed" : "Released"}});
    }

    // What the desktop gives the keys now, or why it gives none.
    void report(const std::optional<std::string>& error = std::nullopt) const {
        Json keys_now = Json::array();
        for (const auto& key : granted) {
            // A key without a trigger description is sent with null, which tells the page that the
            // key is granted but its trigger is not known.
            keys_now.push_back(
                {{"accelerator", key.id}, {"trigger", key.trigger.empty() ? Json() : Json(key.trigger)}});
        }
        tell(std::string(portal_event), Json{{"keys", keys_now}, {"error", error ? Json(*error) : Json()}});
    }

    void grant(std::vector<platform::BoundShortcut> keys) {
        // A bind or list answer replaces the whole list, so keys missing from it disappear from
        // the report; retriggered merges instead.
        granted = std::move(keys);
        report();
    }

    void refused(const std::string& reason) {
        // Only the granted keys are dropped. The wanted list stays, so the same window can bind
        // again without adding its keys anew.
        granted.clear();
        report(reason);
    }

    // The desktop may name only the keys whose trigger changed.
    void retriggered(const std::vector<platform::BoundShortcut>& changed) {
        for (const auto& key : changed) {
            // Entries are matched by id. With A and B granted, a change naming only B updates B's
            // trigger, leaves A alone, and the report still lists both.
            const auto known = std::find_if(granted.begin(), granted.end(),
                                            [&key](const platform::BoundShortcut& held) { return held.id == key.id; });
            if (known != granted.end()) {
                known->trigger = key.trigger;
            } else {
                granted.push_back(key);
            }
        }
        report();
    }

    // Where the rep changes the triggers the desktop gave; null where the keys are ours alone.
    [[nodiscard]] Json trigger_settings() const {
        if (!portal) return {};
        return portal->can_configure() ? "dialog" : "settings";
    }

    [[nodiscard]] Status bound_from(const Caller& caller, const std::string& what) const {
        // The list and configure commands use the portal without a check of their own, so this
        // test must pass before they reach it.
        if (!portal || wanted.empty() || window != caller.window_label) {
            return fail("could not " + what + ": none were bound from this window");
        }
        return {};
    }

    void release() {
        // The portal object and the cached choice stay in place, so a window can add keys again
        // afterwards. Emptying wanted is what lets a different window become the owner.
        if (portal) portal->release();
        wanted.clear();
        granted.clear();
    }
};

}  // namespace

void register_system_shortcut_commands(bridge::CommandTable& table, ShellContext& context) {
    auto desktop = std::make_shared<DesktopKeys>(context);
    context.windows.on_destroyed([desktop](const std::string& label) {
        // Closing any other window must leave the owner's keys bound.
        if (label == desktop->window) desktop->release();
    });

    // Sent to the window that bound the keys only.
    table.add_event(
        {std::string(portal_event),
         shape::object({{"keys", shape::array_of(shape::object(
                                     {{"accelerator", shape::text()}, {"trigger", shape::or_null(shape::text())}}))},
                        {"error", shape::or_null(shape::text())}})});
    table.add({"shortcut_support",
               {},
               shape::object({{"backend", shape::one_of({"x11", "wayland"})},
                              {"systemWide", shape::one_of({"x11", "portal", "none"})},
                              {"triggerSettings", shape::or_null(shape::one_of({"dialog", "settings"}))}}),
               CommandKind::immediate,
               [desktop](const Args&, const Caller&) -> Result<Json> {
                   // This must run before trigger_settings, which reads the portal that
                   // system_keys connects on its first call.
                   const auto keys = desktop->system_keys();
                   return Json{{"backend", platform::backend_name(platform::display_backend())},
                               {"systemWide", platform::system_keys_name(keys)},
                               {"triggerSettings", desktop->trigger_settings()}};
               }});
    table.add({"portal_shortcut_add",
               {{"accelerator", ArgType::text}, {"description", ArgType::text}},
               shape::nothing(),
               CommandKind::immediate,
               [desktop](const Args& args, const Caller& caller) -> Result<Json> {
                   const std::string accelerator = args.text("accelerator");
                   const auto refuse = [&accelerator](const std::string& reason) {
                       return fail("could not bind the shortcut " + accelerator + ": " + reason);
                   };
                   if (desktop->system_keys() != platform::SystemKeys::portal) {
                       return refuse("this desktop has no portal for system-wide keys");
                   }
                   // Parsing comes before any change to the shared state, so a refused accelerator
                   // leaves the owner and the wanted list as they were.
                   const auto chord = parse_accelerator(accelerator);
                   if (!chord) return refuse(chord.error().message);
                   // Ownership passes to another window only while nothing is wanted, that is
                   // before the first add or after a release.
                   if (!desktop->wanted.empty() && desktop->window != caller.window_label) {
                       return refuse("the " + desktop->window + " window holds the desktop's keys");
                   }
                   desktop->window = caller.window_label;
                   // Adding the same text again replaces the earlier entry, so an id occurs once
                   // in the list and the latest description counts.
                   std::erase_if(desktop->wanted, [&accelerator](const auto& key) { return key.id == accelerator; });
                   desktop->wanted.push_back({accelerator, args.text("description"), platform::portal_trigger(*chord)});
                   return Json();
               }});
    table.add({"portal_shortcuts_bind",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [desktop](const Args&, const Caller& caller) -> Result<Json> {
                   if (!desktop->portal || desktop->wanted.empty() || desktop->window != caller.window_label) {
                       return fail("could not bind the system-wide keys: none were added from this window");
                   }
                   // The command returns before the desktop has answered, so its success means
                   // only that the request was made; the result follows as an event. The weak
                   // pointer keeps a waiting callback from holding DesktopKeys, which owns the
                   // portal, alive.
                   desktop->portal->bind(desktop->wanted, [weak = std::weak_ptr<DesktopKeys>(desktop)](
                                                              Result<std::vector<platform::BoundShortcut>> bound) {
                       const auto keys = weak.lock();
                       if (!keys) return;
                       if (bound) {
                           keys->grant(std::move(*bound));
                       } else {
                           keys->refused(bound.error().message);
                       }
                   });
                   return Json();
               }});
    table.add({"portal_shortcuts_list",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [desktop](const Args&, const Caller& caller) -> Result<Json> {
                   if (auto bound = desktop->bound_from(caller, "ask the desktop for its keys"); !bound) {
                       return bound.error();
                   }
                   desktop->portal->list([weak = std::weak_ptr<DesktopKeys>(desktop)](
                                             Result<std::vector<platform::BoundShortcut>> listed) {
                       // A list the desktop could not answer leaves the keys as it last gave them.
                       const auto keys = weak.lock();
                       // The answer passes through grant, so a successful list also sends the page
                       // a fresh report.
                       if (keys && listed) keys->grant(std::move(*listed));
                   });
                   return Json();
               }});
    table.add({"portal_shortcuts_configure",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [desktop](const Args&, const Caller& caller) -> Result<Json> {
                   if (auto bound = desktop->bound_from(caller, "open the desktop's key settings"); !bound) {
                       return bound.error();
                   }
                   if (auto shown = desktop->portal->configure(); !shown) return shown.error();
                   return Json();
               }});
    table.add({"portal_shortcuts_release",
               {},
               shape::nothing(),
               CommandKind::immediate,
               [desktop](const Args&, const Caller& caller) -> Result<Json> {
                   // A call from a window that is not the owner changes nothing and still
                   // succeeds, so a page can release without knowing whether it holds the keys.
                   if (desktop->window == caller.window_label) desktop->release();
                   return Json();
               }});
}

}  // namespace orv::hotkeys
