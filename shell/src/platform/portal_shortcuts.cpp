/*
 * Talks to the desktop portal over D-Bus, where one request has two answers: the method call's
 * return, used only for failure, and a Response signal that carries the result. bind() chains
 * CreateSession, the signal subscriptions and BindShortcuts; key, change and close signals then
 * flow through State to the PortalEvents callbacks. State is shared, but callbacks hold it weakly,
 * so one that arrives after PortalShortcuts is gone finds nothing to touch. A generation number,
 * raised by bind, release and a lost session, marks older answers as stale. Everything runs on the
 * main thread.
 */
#include "platform/portal_shortcuts.hpp"

#include <gio/gio.h>

#include <map>
#include <string_view>
#include <utility>

#include "platform/main_thread.hpp"
#include "platform/toolkit/gobject.hpp"

namespace orv::platform {
namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr const char* session_interface = "org.freedesktop.portal.Session";
// A portal the bus starts on demand needs a moment; one that never answers
// must not hold the window up for long.
constexpr int probe_timeout_ms = 2000;
// The interface's version from which the portal opens a dialog of its own for the triggers.
constexpr guint32 configure_version = 2;

using GVariantPtr = GOwned<GVariant, g_variant_unref>;

// Takes ownership of the error and frees it, so the caller must not use the pointer afterwards. A
// null error gives the fallback text.
std::string message_of(GError* error) {
    const GErrorPtr owned(error);
    return owned ? owned->message : "no reason given";
}

// Request and session paths carry the caller's unique name, ":1.42" as "1_42".
std::string path_part(std::string_view unique_name) {
    std::string part(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
    for (char& c : part) {
        if (c == '.') c = '_';
    }
    return part;
}

// Single characters are lowered, so "B" becomes "b" while digits stay as they are. Longer names go
// through the table, "PageUp" becoming "Prior"; a name it lacks, such as "F5" or "Right", passes
// unchanged.
std::string keysym_name(const std::string& key) {
    if (key.size() == 1) return {static_cast<char>(g_ascii_tolower(key[0]))};
    static const std::map<std::string_view, std::string_view> renamed = {
        {"Space", "space"},   {"Enter", "Return"}, {"Backspace", "BackSpace"}, {"PageUp", "Prior"},
        {"PageDown", "Next"}, {"Plus", "plus"},    {"Minus", "minus"},
    };
    const auto found = renamed.find(key);
    return found != renamed.end() ? std::string(found->second) : key;
}

// The text of a string or object-path entry of a results dictionary.
std::string lookup_text(GVariant* dictionary, const char* key) {
    // The lookup returns a new reference, which the owner releases after the text was copied into
    // the string. A missing entry and one of another type both give empty text, so callers test
    // only for empty.
    const GVariantPtr value(g_variant_lookup_value(dictionary, key, nullptr));
    if (!value) return {};
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
        return g_variant_get_string(value.get(), nullptr);
    }
    return {};
}

// Called for non-zero codes only; 1 is the portal's code for a cancel by the person, and other
// values share the general sentence.
std::string refusal(guint32 response) {
    return response == 1 ? "the request was cancelled on the desktop" : "the desktop refused the request";
}

}  // namespace

// Modifiers are written in a fixed order whatever way the chord was put together: control and alt
// (1 + 4 = 5) with "PageUp" give "CTRL+ALT+Prior".
std::string portal_trigger(const KeyChord& chord) {
    std::string trigger;
    if ((chord.modifiers & Modifier::control) != 0) trigger += "CTRL+";
    if ((chord.modifiers & Modifier::alt) != 0) trigger += "ALT+";
    if ((chord.modifiers & Modifier::shift) != 0) trigger += "SHIFT+";
    if ((chord.modifiers & Modifier::super) != 0) trigger += "LOGO+";
    return trigger + keysym_name(chord.key);
}

struct PortalShortcuts::State {
    GRef<GDBusConnection> bus;
    // The portal's own connection: the only sender whose signals count.
    std::string owner;
    // Our unique bus name in the form request paths use; request() needs it to work out the path
    // before the portal has answered.
    std::string our_path_part;
    PortalEvents events;
    guint32 version = 0;
    guint name_watch = 0;
    // Empty means no session is open. It is set once CreateSession succeeds, before the keys are
    // granted, so it does not prove that any key is bound.
    std::string session;
    std::vector<guint> session_signals;
    // Every bind and release starts a new one; an answer for an older one is dropped.
    unsigned generation = 0;
    unsigned next_token = 0;

    // The counter never goes back within a State, so two requests cannot share a path. A first
    // bind uses "orvane1" for its request, "orvane2" for the session and "orvane3" for
    // BindShortcuts.
    std::string token() { return "orvane" + std::to_string(++next_token); }

    [[nodiscard]] bool from_portal(const char* sender) const { return sender != nullptr && owner == sender; }

    // Local clean-up only, with no message to the desktop. It clears the session path too, so a
    // caller that still wants to close the session must copy the path first.
    void forget_session() {
        for (const guint id : session_signals) g_dbus_connection_signal_unsubscribe(bus.get(), id);
        session_signals.clear();
        session.clear();
    }

    void close_session(const std::string& path) {
        // No callback is given, so a failed Close goes unnoticed here; the session is already
        // forgotten on our side or was never adopted.
        g_dbus_connection_call(bus.get(), owner.c_str(), path.c_str(), session_interface, "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        // The process may end right after this; the desktop must still hear it.
        g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
    }

    // The desktop ended the session: nothing is bound any more, and answers
    // still on their way belong to it.
    void lose(const std::string& reason) {
        // The old session is cleared and the generation raised before the listener hears of it, so
        // a listener that calls bind() at once starts from a clean state and its new requests are
        // not made stale.
        forget_session();
        ++generation;
        events.lost(reason);
    }
};

namespace {

using State = PortalShortcuts::State;
using Answered = std::function<void(State&, Result<GVariant*>)>;

// One request to the portal: its answer comes as a Response signal on a path
// we name ourselves, subscribed before the call so it cannot be missed.
struct Pending {
    // Weak, because a request still waiting must not keep State alive after PortalShortcuts is
    // destroyed.
    std::weak_ptr<State> state;
    // State's generation at the moment of sending; finish() compares it with the current one.
    unsigned generation = 0;
    guint subscription = 0;
    bool answered = false;
    Answered on_answer;

    // Both the signal handler and the failed call end here, and the first to come wins. The
    // GVariant in the result is borrowed: it lives only as long as the caller's reference, so
    // on_answer must copy what it wants to keep. A stale request ends without calling on_answer,
    // so its callback hears nothing.
    void finish(Result<GVariant*> results) {
        if (answered) return;
        answered = true;
        const auto alive = state.lock();
        if (!alive) return;
        // The signal is wanted once. Dropping the subscription gives up its reference to this
        // object, which the handlers' own PendingRef copy keeps alive until they return.
        if (subscription != 0) g_dbus_connection_signal_unsubscribe(alive->bus.get(), subscription);
        subscription = 0;
        if (generation != alive->generation) {
            // A session opened for a bind that was since replaced or released.
            if (results) {
                const std::string session = lookup_text(*results, "session_handle");
                if (!session.empty()) alive->close_session(session);
            }
            return;
        }
        on_answer(*alive, std::move(results));
    }
};

using PendingRef = std::shared_ptr<Pending>;

void on_response(GDBusConnection*, const char* sender, const char*, const char*, const char*, GVariant* parameters,
                 gpointer data) {
    const PendingRef pending = *static_cast<PendingRef*>(data);
    const auto state = pending->state.lock();
    // The type is checked before unpacking because g_variant_get demands a value that matches its
    // format string.
    if (!state || !state->from_portal(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 response = 0;
    GVariant* unowned_results = nullptr;
    // The '@' form hands over a new reference to the dictionary, which the next line takes into
    // ownership.
    g_variant_get(parameters, "(u@a{sv})", &response, &unowned_results);
    const GVariantPtr results(unowned_results);
    if (response == 0) {
        pending->finish(results.get());
    } else {
        pending->finish(fail(refusal(response)));
    }
}

// Success needs no action, since the result comes with the Response signal; a failed call would
// never produce one, so it has to finish the request here. GLib calls this once per call, so the
// unique_ptr frees the heap copy of the reference made for it.
void on_call_returned(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PendingRef> owned(static_cast<PendingRef*>(data));
    const PendingRef pending = *owned;
    GError* error = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    if (!reply) pending->finish(fail(message_of(error)));
}

// `build` makes the call's parameters around the options it is handed, which
// already name the request.
void request(const std::shared_ptr<State>& state, const char* method,
             const std::function<GVariant*(GVariant* options)>& build, Answered on_answer) {
    const std::string token = state->token();
    // The portal builds the same path from our bus name and the token: "1_42" and "orvane1" give
    // the portal's path followed by "/request/1_42/orvane1".
    const std::string path = std::string(portal_path) + "/request/" + state->our_path_part + "/" + token;
    auto pending = std::make_shared<Pending>();
    pending->state = state;
    pending->generation = state->generation;
    pending->on_answer = std::move(on_answer);
    // Signal and call each get their own PendingRef, because either may be done with the request
    // first and each frees its copy separately.
    pending->subscription = g_dbus_connection_signal_subscribe(
        state->bus.get(), state->owner.c_str(), request_interface, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, release_to_glib(PendingRef(pending)), destroy_notify<PendingRef>);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // A new session needs a token of its own beside the request's; the portal names the session
    // object after it.
    if (std::string_view(method) == "CreateSession") {
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(state->token().c_str()));
    }
    // `build` runs right here, before request() returns, so callers may let it capture locals by
    // reference. The on_answer callback runs later and must own what it uses.
    g_dbus_connection_call(state->bus.get(), state->owner.c_str(), portal_path, shortcuts_interface, method,
                           build(g_variant_builder_end(&options)), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, on_call_returned, release_to_glib(PendingRef(pending)));
}

void on_key_signal(GDBusConnection*, const char* sender, const char*, const char*, const char* signal,
                   GVariant* parameters, gpointer data) {
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state || !state->from_portal(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // The portal's signal path is common to all sessions, so the session named inside the signal
    // decides whether it is ours.
    if (state->session.empty() || state->session != session) return;
    // watch_session subscribes this handler to two signals only, so what is not "Activated" is
    // "Deactivated", a release.
    state->events.key(id, std::string_view(signal) == "Activated" ? KeyState::pressed : KeyState::released);
}

// Here the session is the object path that sent the signal, not a parameter. A late signal from a
// session already forgotten no longer matches and is ignored.
void on_session_closed(GDBusConnection*, const char* sender, const char* path, const char*, const char*, GVariant*,
                       gpointer data) {
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (state && state->from_portal(sender) && state->session == path) {
        state->lose("the desktop closed the session that held the system-wide keys");
    }
}

// Reads an array of id and details pairs, the shape shared by the answers to requests and by
// ShortcutsChanged. The id is borrowed from the list and copied on push_back; the details are a
// new reference each turn, released at the end of it.
std::vector<BoundShortcut> triggers_of(GVariant* list) {
    std::vector<BoundShortcut> bound;
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const char* id = nullptr;
    GVariant* unowned_details = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &unowned_details)) {
        const GVariantPtr details(unowned_details);
        bound.push_back({id, lookup_text(details.get(), "trigger_description")});
    }
    return bound;
}

void on_shortcuts_changed(GDBusConnection*, const char* sender, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state || !state->from_portal(sender) || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) {
        return;
    }
    const char* session = nullptr;
    GVariant* unowned_list = nullptr;
    g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &unowned_list);
    const GVariantPtr list(unowned_list);
    if (state->session.empty() || state->session != session) return;
    state->events.changed(triggers_of(list.get()));
}

void on_portal_appeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
    // A portal that restarted has a new connection; the next bind goes to it.
    if (const auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) state->owner = owner;
}

// Without an open session there is nothing to report. With one, its keys went with the portal, and
// lose() tells the listener so that it can bind again.
void on_portal_vanished(GDBusConnection*, const char*, gpointer data) {
    const auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (state && !state->session.empty()) state->lose("the desktop's portal left the bus");
}

// Must run after the session path is set, because the Closed subscription is made for that path,
// and each subscription id goes into session_signals so that forget_session can undo them
// together. Each handler gets its own heap-held weak pointer, freed when its subscription ends.
void watch_session(const std::shared_ptr<State>& state) {
    auto& bus = state->bus;
    for (const char* signal : {"Activated", "Deactivated"}) {
        state->session_signals.push_back(g_dbus_connection_signal_subscribe(
            bus.get(), state->owner.c_str(), shortcuts_interface, signal, portal_path, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, on_key_signal, release_to_glib(std::weak_ptr<State>(state)),
            destroy_notify<std::weak_ptr<State>>));
    }
    state->session_signals.push_back(g_dbus_connection_signal_subscribe(
        bus.get(), state->owner.c_str(), session_interface, "Closed", state->session.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_session_closed, release_to_glib(std::weak_ptr<State>(state)),
        destroy_notify<std::weak_ptr<State>>));
    state->session_signals.push_back(g_dbus_connection_signal_subscribe(
        bus.get(), state->owner.c_str(), shortcuts_interface, "ShortcutsChanged", portal_path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_shortcuts_changed, release_to_glib(std::weak_ptr<State>(state)),
        destroy_notify<std::weak_ptr<State>>));
}

GVariant* shortcut_list(const std::vector<PortalShortcut>& shortcuts) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& shortcut : shortcuts) {
        GVariantBuilder details;
        g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                              g_variant_new_string(shortcut.preferred_trigger.c_str()));
        // Adding the inner builder also closes it, which is why a new one is started for each
        // shortcut.
        g_variant_builder_add(&list, "(sa{sv})", shortcut.id.c_str(), &details);
    }
    return g_variant_builder_end(&list);
}

// A list that is missing or of another type gives an empty vector, so a bind can succeed with no
// keys granted; callers see that only by looking at the vector.
std::vector<BoundShortcut> granted(GVariant* results) {
    const GVariantPtr list(g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")));
    return list ? triggers_of(list.get()) : std::vector<BoundShortcut>{};
}

}  // namespace

// Blocks the main thread while it asks for the interface version and then for the unique name
// behind the portal's well-known name. That order matters: the first call may start the portal,
// and only then does it have an owner to report. Both calls are limited by probe_timeout_ms.
Result<std::unique_ptr<PortalShortcuts>> PortalShortcuts::connect(PortalEvents events) {
    expect_main_thread();
    GError* error = nullptr;
    auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) return fail("there is no session bus: " + message_of(error));
    // Asked of the well-known name, so a portal the bus starts on demand starts.
    const GVariantPtr version(
        g_dbus_connection_call_sync(bus.get(), portal_name, portal_path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, probe_timeout_ms, nullptr, &error));
    if (!version) return fail("the desktop's portal offers no global shortcuts: " + message_of(error));
    const GVariantPtr owner(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetNameOwner",
                                                        g_variant_new("(s)", portal_name), G_VARIANT_TYPE("(s)"),
                                                        G_DBUS_CALL_FLAGS_NONE, probe_timeout_ms, nullptr, &error));
    if (!owner) return fail("the desktop's portal left the bus: " + message_of(error));
    auto state = std::make_shared<State>();
    const char* owner_name = nullptr;
    g_variant_get(owner.get(), "(&s)", &owner_name);
    state->owner = owner_name;
    state->our_path_part = path_part(g_dbus_connection_get_unique_name(bus.get()));
    const GVariantPtr version_number(g_variant_get_child_value(version.get(), 0));
    const GVariantPtr number(g_variant_get_variant(version_number.get()));
    // A version of an unexpected type counts as 0, which leaves shortcuts usable but makes
    // can_configure() false.
    state->version = g_variant_is_of_type(number.get(), G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(number.get()) : 0;
    state->name_watch = g_bus_watch_name_on_connection(
        bus.get(), portal_name, G_BUS_NAME_WATCHER_FLAGS_NONE, on_portal_appeared, on_portal_vanished,
        release_to_glib(std::weak_ptr<State>(state)), destroy_notify<std::weak_ptr<State>>);
    // The bus is moved in last because the watch above still needed it; the watch's callbacks come
    // from the main loop, after this function has returned.
    state->bus = std::move(bus);
    state->events = std::move(events);
    return std::unique_ptr<PortalShortcuts>(new PortalShortcuts(std::move(state)));
}

PortalShortcuts::PortalShortcuts(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// Releasing first closes the session while the bus and owner are still at hand; only then does the
// watch on the portal's name end.
PortalShortcuts::~PortalShortcuts() {
    release();
    if (m_state->name_watch != 0) g_bus_unwatch_name(m_state->name_watch);
}

// Returns before anything is granted; `done` is called later from the main loop. If release(),
// another bind() or a lost session comes in between, this `done` is not called at all.
void PortalShortcuts::bind(std::vector<PortalShortcut> shortcuts, Bound done) {
    expect_main_thread();
    // Also raises the generation, so it must come before request() records the number for the new
    // bind.
    release();
    // One callback is shared by the refusal path and by both request stages, whichever comes to an
    // end.
    auto shared_done = std::make_shared<Bound>(std::move(done));
    const auto refuse = [shared_done](const Error& reason) {
        (*shared_done)(fail("the desktop did not grant the system-wide keys: " + reason.message));
    };
    request(
        m_state, "CreateSession", [](GVariant* options) { return g_variant_new("(@a{sv})", options); },
        [state = std::weak_ptr<State>(m_state), shortcuts = std::move(shortcuts), shared_done, refuse](
            State& current, Result<GVariant*> created) {
            if (!created) return refuse(created.error());
            const std::string session = lookup_text(*created, "session_handle");
            // An answer that reports success may still lack the handle, and without it neither the
            // keys nor a later Close could be addressed.
            if (session.empty()) return refuse(Error{"the portal named no session"});
            current.session = session;
            // request() and watch_session() need shared ownership, which the plain reference does
            // not give. The lock succeeds because finish() holds State while it runs this
            // callback.
            const auto alive = state.lock();
            // Subscribing before the keys are asked for means that a press right after the grant,
            // or an early close, is not missed.
            watch_session(alive);
            request(
                alive, "BindShortcuts",
                [&session, &shortcuts](GVariant* options) {
                    return g_variant_new("(o@a(sa{sv})s@a{sv})", session.c_str(), shortcut_list(shortcuts), "",
                                         options);
                },
                [shared_done, refuse](State&, Result<GVariant*> results) {
                    if (!results) return refuse(results.error());
                    (*shared_done)(granted(*results));
                });
        });
}

// With no session `done` is called at once, inside this call; otherwise it is called from the main
// loop when the answer comes, unless the session was released, replaced or lost by then.
void PortalShortcuts::list(Bound done) {
    expect_main_thread();
    if (m_state->session.empty()) return done(fail("could not ask the desktop for its keys: none are bound"));
    const std::string session = m_state->session;
    request(
        m_state, "ListShortcuts",
        [&session](GVariant* options) { return g_variant_new("(o@a{sv})", session.c_str(), options); },
        [done = std::move(done)](State&, Result<GVariant*> results) {
            if (!results) return done(fail("could not ask the desktop for its keys: " + results.error().message));
            done(granted(*results));
        });
}

bool PortalShortcuts::can_configure() const {
    return m_state->version >= configure_version;
}

// Success means only that the wish was sent. The call has no callback, so a desktop that then
// fails to show the dialog is not reported here.
Status PortalShortcuts::configure() {
    expect_main_thread();
    const auto refuse = [](const std::string& reason) {
        return fail("could not open the desktop's key settings: " + reason);
    };
    if (!can_configure()) return refuse("this desktop changes them in its own settings only");
    if (m_state->session.empty()) return refuse("no keys are bound");
    // The dialog is the desktop's; what the rep picks there comes back as ShortcutsChanged.
    g_dbus_connection_call(m_state->bus.get(), m_state->owner.c_str(), portal_path, shortcuts_interface,
                           "ConfigureShortcuts",
                           g_variant_new("(os@a{sv})", m_state->session.c_str(), "",
                                         g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    return {};
}

// May be called at any time, also twice. The generation rises even when no session is open yet, so
// a CreateSession still on its way is recognised as stale in finish(), which closes the session it
// brings.
void PortalShortcuts::release() {
    expect_main_thread();
    auto& state = *m_state;
    ++state.generation;
    if (state.session.empty()) return;
    // A copy is needed because forget_session empties the stored path.
    const std::string session = state.session;
    // Unsubscribing before the Close call keeps our own closing from being reported to the
    // listener as a lost session.
    state.forget_session();
    state.close_session(session);
}

}  // namespace orv::platform
