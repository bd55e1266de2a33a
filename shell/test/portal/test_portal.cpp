// A stand-in for the desktop's GlobalShortcuts portal on a test's private
// session bus, written from the interface's public description. It grants
// every key as preferred. "--version=1" makes it a portal from before the
// desktop's own dialog for the keys. Lines on standard input drive it:
//   activate ID           the desktop presses and releases the key
//   activate-stranger ID  another program on the bus sends the same signals
//   retrigger ID TRIGGER  the rep gives the key another trigger in the desktop's settings
//   close-session         the desktop ends the session by itself
// and it reports on standard output: "ready", "bound ID,ID,...", "listed",
// "configure", "changed ID", "closed" (at our request) and "ended by the desktop".
#include <gio/gio.h>

#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Besides being where the shortcuts object is registered, this is the prefix of each request and
// session path built below.
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

// GDBus checks incoming calls against this XML before they reach the handlers, so an argument
// signature here must agree with the format strings that unpack it. The order of the two
// interfaces matters too: they are picked by index, 0 for GlobalShortcuts and 1 for Session.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ConfigureShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/><arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/><arg type="a{sv}" name="options"/>
    </signal>
    <signal name="ShortcutsChanged">
      <arg type="o" name="session_handle"/><arg type="a(sa{sv})" name="shortcuts"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

struct Bound {
    std::string id;
    std::string description;
    // Starts as the client's preferred_trigger, is replaced by a "retrigger" command, and goes out
    // as trigger_description.
    std::string trigger;
};

// State shared by the D-Bus handlers and the standard input commands. Both run from the one main
// loop, so no locking is needed.
struct Portal {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    // Served as the version property of both interfaces; below 2, ConfigureShortcuts is refused.
    guint32 version = 2;
    // The one open session: its path, its owner and the keys bound in it.
    std::string session;
    // Unique bus name of the caller that created the session. It is both the check on later calls
    // and the destination of the signals.
    std::string session_owner;
    // GDBus registration id of the session object; 0 means that no session is open.
    guint session_object = 0;
    std::vector<Bound> bound;
};

Portal portal;

// Turns a unique bus name into one element of an object path, where neither a colon nor a dot is
// allowed: ":1.42" becomes "1_42".
std::string path_part(const char* sender) {
    std::string part(sender[0] == ':' ? sender + 1 : sender);
    for (char& c : part) {
        if (c == '.') c = '_';
    }
    return part;
}

std::string option_text(GVariant* options, const char* key) {
    const char* value = nullptr;
    // With "&s" the value still points into the options, so it is copied into the returned string
    // before the caller releases them. A missing key, or a value that is not a string, gives an
    // empty string.
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

void say(const std::string& line) {
    // std::endl flushes, so a test reading through a pipe gets each line at once instead of when
    // the buffer fills.
    std::cout << line << std::endl;
}

// Sends the second half of a portal call: the method returns a request path at once, and the
// outcome follows as a Response signal on that path, addressed to the caller alone. Code 0 means
// success. The "@" makes the new tuple take over the floating reference of the results, so callers
// must not release them.
void respond(const char* sender, const std::string& request, GVariant* results) {
    g_dbus_connection_emit_signal(portal.bus, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", 0U, results), nullptr);
}

// Takes the session object off the bus and drops its keys without telling the client. The owner's
// name stays behind, which is why the commands test the session path, not the owner, to see
// whether a session is open.
void forget_session() {
    g_dbus_connection_unregister_object(portal.bus, portal.session_object);
    portal.session_object = 0;
    portal.session.clear();
    portal.bound.clear();
}

void session_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
    if (std::string(method) == "Close" && portal.session_object != 0) {
        forget_session();
        say("closed");
    }
    // Close has no output arguments, so a null value makes the empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_version(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
    return g_variant_new_uint32(portal.version);
}

// The keys as the desktop describes them, in a results dictionary or a
// signal; `only` names the one key a change signal is about.
GVariant* described_keys(const std::string& only = {}) {
    GVariantBuilder keys;
    // The element type is spelled out so that the array can be ended even when no key was added.
    g_variant_builder_init(&keys, G_VARIANT_TYPE("a(sa{sv})"));
    for (const auto& key : portal.bound) {
        if (!only.empty() && key.id != only) continue;
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description", g_variant_new_string(key.description.c_str()));
        g_variant_builder_add(&described, "{sv}", "trigger_description", g_variant_new_string(key.trigger.c_str()));
        // The "a{sv}" inside the format consumes the inner builder, so it needs no end or clear of
        // its own.
        g_variant_builder_add(&keys, "(sa{sv})", key.id.c_str(), &described);
    }
    return g_variant_builder_end(&keys);
}

GVariant* keys_results() {
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", described_keys());
    return g_variant_builder_end(&results);
}

// Builds the path from the sender and the client's own handle_token, so a client can work it out
// and subscribe to Response before it makes the call. Sender ":1.42" with token "t1" gives
// "/org/freedesktop/portal/desktop/request/1_42/t1".
std::string request_path(const char* sender, GVariant* options) {
    return std::string(portal_path) + "/request/" + path_part(sender) + "/" + option_text(options, "handle_token");
}

// On false the invocation has already been answered with an error, so the caller must return
// without replying again. Both the path and the sender have to match: knowing another client's
// session path is not enough.
bool owns_session(const char* sender, const char* session, GDBusMethodInvocation* invocation) {
    if (session == portal.session && portal.session_owner == sender) return true;
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such session");
    return false;
}

// The null entry is the property setter, not needed because version is read-only.
const GDBusInterfaceVTable session_vtable{session_call, get_version, nullptr, {}};

void create_session(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request =
        std::string(portal_path) + "/request/" + path_part(sender) + "/" + option_text(options, "handle_token");
    const std::string session =
        std::string(portal_path) + "/session/" + path_part(sender) + "/" + option_text(options, "session_handle_token");
    g_variant_unref(options);
    // One session is kept at a time, so a new one silently replaces the old one, with no Closed
    // signal and no output line.
    if (portal.session_object != 0) forget_session();
    // The object is registered before the client learns its path, so a Close sent straight after
    // the response finds it.
    portal.session_object = g_dbus_connection_register_object(portal.bus, session.c_str(), portal.node->interfaces[1],
                                                              &session_vtable, nullptr, nullptr, nullptr);
    portal.session = session;
    portal.session_owner = sender;
    // The reply goes out before the Response signal, and messages on one connection keep their
    // order.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session.c_str()));
    respond(sender, request, g_variant_builder_end(&results));
}

void bind_shortcuts(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char* session = nullptr;
    GVariant* shortcuts = nullptr;
    const char* parent = nullptr;
    GVariant* options = nullptr;
    // "&" values are borrowed from the parameters, while the "@" values are new references that
    // this function has to release on each way out.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
    const std::string request = request_path(sender, options);
    g_variant_unref(options);
    if (!owns_session(sender, session, invocation)) {
        g_variant_unref(shortcuts);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

    std::string ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* details = nullptr;
    // g_variant_iter_next hands out a new details reference on each round, unlike
    // g_variant_iter_loop, hence the release at the end of the body.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
        // Keys are appended, so a second call in the same session adds to the first. The response
        // then lists the keys of both, while the "bound" line names those of the latest call, for
        // example "bound a,b" and then "bound c".
        portal.bound.push_back({id, option_text(details, "description"), option_text(details, "preferred_trigger")});
        ids += (ids.empty() ? "" : ",") + std::string(id);
        g_variant_unref(details);
    }
    g_variant_unref(shortcuts);
    respond(sender, request, keys_results());
    say("bound " + ids);
}

void list_shortcuts(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char* session = nullptr;
    GVariant* options = nullptr;
    g_variant_get(parameters, "(&o@a{sv})", &session, &options);
    const std::string request = request_path(sender, options);
    g_variant_unref(options);
    if (!owns_session(sender, session, invocation)) return;
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    respond(sender, request, keys_results());
    say("listed");
}

// The desktop would show its dialog now; the test plays the rep's choice with "retrigger".
void configure_shortcuts(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char* session = nullptr;
    // Null targets skip the parent window and the options, so nothing is allocated for them.
    g_variant_get(parameters, "(&o&sa{sv})", &session, nullptr, nullptr);
    if (!owns_session(sender, session, invocation)) return;
    // Unlike binding and listing, this method has no request handle, so an empty reply completes
    // it and no Response follows.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    say("configure");
}

// Dispatches by name; each handler answers its invocation exactly once.
void shortcuts_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name(method);
    if (name == "CreateSession") return create_session(sender, parameters, invocation);
    if (name == "BindShortcuts") return bind_shortcuts(sender, parameters, invocation);
    if (name == "ListShortcuts") return list_shortcuts(sender, parameters, invocation);
    // The XML still describes this method at version 1, so the older portal is imitated here by
    // falling through to the UnknownMethod error.
    if (name == "ConfigureShortcuts" && portal.version >= 2) return configure_shortcuts(sender, parameters, invocation);
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                               ("this portal has no method " + name).c_str());
}

const GDBusInterfaceVTable shortcuts_vtable{shortcuts_call, get_version, nullptr, {}};

// Sends a press and a release with the same content whichever connection is given. What differs
// for the receiver is the sender's name, which the bus itself fills in.
void press(GDBusConnection* from, const std::string& id) {
    if (portal.session.empty()) return say("no session");
    // Microseconds to milliseconds. The cast matters because "t" reads a 64-bit value from the
    // variable arguments.
    const auto now = static_cast<guint64>(g_get_real_time() / 1000);
    for (const char* signal : {"Activated", "Deactivated"}) {
        // The null for "a{sv}" stands for an empty dictionary.
        g_dbus_connection_emit_signal(from, portal.session_owner.c_str(), portal_path, shortcuts_interface, signal,
                                      g_variant_new("(osta{sv})", portal.session.c_str(), id.c_str(), now, nullptr),
                                      nullptr);
    }
    // Signals are queued and written by a worker thread. Flushing gets them out before the line is
    // printed, and before a stranger's connection is released.
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
    say("pressed " + id);
}

// Another program on the same bus, which must not be able to press keys.
void press_as_stranger(const std::string& id) {
    // g_bus_get_sync would return the connection the portal already shares, with the same unique
    // name. A private connection registers with the bus by itself and gets a name of its own.
    GDBusConnection* stranger = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (stranger == nullptr) return say("no stranger");
    press(stranger, id);
    g_object_unref(stranger);
}

// The new trigger is stored first, so that the signal built from the stored keys carries it and a
// later ListShortcuts reports it too. An unknown id sends no signal.
void retrigger(const std::string& id, const std::string& trigger) {
    bool found = false;
    for (auto& key : portal.bound) {
        if (key.id == id) {
            key.trigger = trigger;
            found = true;
        }
    }
    if (!found) return say("no key " + id);
    g_dbus_connection_emit_signal(portal.bus, portal.session_owner.c_str(), portal_path, shortcuts_interface,
                                  "ShortcutsChanged",
                                  g_variant_new("(o@a(sa{sv}))", portal.session.c_str(), described_keys(id)), nullptr);
    g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
    say("changed " + id);
}

void close_by_desktop() {
    if (portal.session.empty()) return say("no session");
    // This signal comes from the session's own path, not the portal's. It has to go out before
    // forget_session, which clears that path.
    g_dbus_connection_emit_signal(portal.bus, portal.session_owner.c_str(), portal.session.c_str(),
                                  "org.freedesktop.portal.Session", "Closed", g_variant_new("(a{sv})", nullptr),
                                  nullptr);
    g_dbus_connection_flush_sync(portal.bus, nullptr, nullptr);
    forget_session();
    say("ended by the desktop");
}

// Global so that both the end of standard input and the loss of the bus name can stop the program.
GMainLoop* loop = nullptr;

// Read through a channel of its own: a stream buffer could hold a second
// line after the descriptor stopped being readable.
gboolean read_command(GIOChannel* input, GIOCondition, gpointer) {
    char* text = nullptr;
    // End of input or a read error ends the run, so a test stops the portal by closing its end of
    // the pipe.
    if (g_io_channel_read_line(input, &text, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(loop);
        return G_SOURCE_REMOVE;
    }
    std::string line(text);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("activate-stranger ")) {
        press_as_stranger(line.substr(18));
    } else if (line.starts_with("activate ")) {
        press(portal.bus, line.substr(9));
    } else if (line.starts_with("retrigger ")) {
        const std::string rest = line.substr(10);
        const auto space = rest.find(' ');
        // The id ends at the first space and the rest is the trigger, spaces included: "retrigger
        // talk Ctrl + F9" sets "Ctrl + F9" on "talk". Without a space the trigger becomes empty.
        retrigger(rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1));
    } else if (line == "close-session") {
        close_by_desktop();
    }
    // Keeps the watch alive for the next line; a line that matches no command is ignored.
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    for (int at = 1; at < argc; ++at) {
        const std::string_view arg(argv[at]);
        if (arg.starts_with("--version=")) {
            portal.version = static_cast<guint32>(std::stoul(std::string(arg.substr(10))));
        }
    }
    GError* error = nullptr;
    portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (portal.bus == nullptr) {
        std::cerr << "no session bus: " << error->message << '\n';
        return 1;
    }
    // Kept for the whole run, since create_session takes the Session interface from it each time.
    portal.node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    // Registered before the name is requested, so a client that sees the name appear finds the
    // object already there.
    g_dbus_connection_register_object(portal.bus, portal_path, portal.node->interfaces[0], &shortcuts_vtable, nullptr,
                                      nullptr, nullptr);
    loop = g_main_loop_new(nullptr, FALSE);
    // The callbacks run from the main loop, so "ready" comes once the name is held and calls can
    // be served. If the name is already taken or is lost later, the loop ends.
    g_bus_own_name_on_connection(
        portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer) { say("ready"); },
        [](GDBusConnection*, const char*, gpointer) { g_main_loop_quit(loop); }, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    // G_IO_HUP wakes the watch when the writer closes the pipe; the read then reports the end of
    // input and stops the loop.
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), read_command, nullptr);
    g_main_loop_run(loop);
    return 0;
}
