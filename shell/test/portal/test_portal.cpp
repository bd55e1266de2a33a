// A stand-in for the desktop's GlobalShortcuts portal on a test's private
// session bus, written from the interface's public description. It grants
// every key as preferred. Lines on standard input drive it:
//   activate ID           the desktop presses and releases the key
//   activate-stranger ID  another program on the bus sends the same signals
// and it reports on standard output: "ready", "bound ID,ID,...", "closed".
#include <gio/gio.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";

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

struct Portal {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
    // The one open session: its path, its owner and the keys bound in it.
    std::string session;
    std::string session_owner;
    guint session_object = 0;
    std::vector<std::string> bound;
};

Portal portal;

std::string path_part(const char* sender) {
    std::string part(sender[0] == ':' ? sender + 1 : sender);
    for (char& c : part) {
        if (c == '.') c = '_';
    }
    return part;
}

std::string option_text(GVariant* options, const char* key) {
    const char* value = nullptr;
    return g_variant_lookup(options, key, "&s", &value) ? value : "";
}

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void respond(const char* sender, const std::string& request, GVariant* results) {
    g_dbus_connection_emit_signal(portal.bus, sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", 0U, results), nullptr);
}

void session_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                  GDBusMethodInvocation* invocation, gpointer) {
    if (std::string(method) == "Close" && portal.session_object != 0) {
        g_dbus_connection_unregister_object(portal.bus, portal.session_object);
        portal.session_object = 0;
        portal.session.clear();
        portal.bound.clear();
        say("closed");
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* get_version(GDBusConnection*, const char*, const char*, const char*, const char*, GError**, gpointer) {
    return g_variant_new_uint32(1);
}

const GDBusInterfaceVTable session_vtable{session_call, get_version, nullptr, {}};

void create_session(const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* options = g_variant_get_child_value(parameters, 0);
    const std::string request =
        std::string(portal_path) + "/request/" + path_part(sender) + "/" + option_text(options, "handle_token");
    const std::string session =
        std::string(portal_path) + "/session/" + path_part(sender) + "/" + option_text(options, "session_handle_token");
    g_variant_unref(options);
    if (portal.session_object != 0) g_dbus_connection_unregister_object(portal.bus, portal.session_object);
    portal.session_object = g_dbus_connection_register_object(portal.bus, session.c_str(), portal.node->interfaces[1],
                                                              &session_vtable, nullptr, nullptr, nullptr);
    portal.session = session;
    portal.session_owner = sender;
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
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
    const std::string request =
        std::string(portal_path) + "/request/" + path_part(sender) + "/" + option_text(options, "handle_token");
    g_variant_unref(options);
    if (session != portal.session || portal.session_owner != sender) {
        g_variant_unref(shortcuts);
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "no such session");
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));

    GVariantBuilder granted;
    g_variant_builder_init(&granted, G_VARIANT_TYPE("a(sa{sv})"));
    std::string ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* details = nullptr;
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
        GVariantBuilder described;
        g_variant_builder_init(&described, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&described, "{sv}", "description",
                              g_variant_new_string(option_text(details, "description").c_str()));
        g_variant_builder_add(&described, "{sv}", "trigger_description",
                              g_variant_new_string(option_text(details, "preferred_trigger").c_str()));
        g_variant_builder_add(&granted, "(sa{sv})", id, &described);
        portal.bound.emplace_back(id);
        ids += (ids.empty() ? "" : ",") + std::string(id);
        g_variant_unref(details);
    }
    g_variant_unref(shortcuts);
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&granted));
    respond(sender, request, g_variant_builder_end(&results));
    say("bound " + ids);
}

void shortcuts_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    const std::string name(method);
    if (name == "CreateSession") return create_session(sender, parameters, invocation);
    if (name == "BindShortcuts") return bind_shortcuts(sender, parameters, invocation);
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotAllowed",
                                               "this portal only creates sessions and binds keys");
}

const GDBusInterfaceVTable shortcuts_vtable{shortcuts_call, get_version, nullptr, {}};

void press(GDBusConnection* from, const std::string& id) {
    if (portal.session.empty()) return say("no session");
    const auto now = static_cast<guint64>(g_get_real_time() / 1000);
    for (const char* signal : {"Activated", "Deactivated"}) {
        g_dbus_connection_emit_signal(from, portal.session_owner.c_str(), portal_path, shortcuts_interface, signal,
                                      g_variant_new("(osta{sv})", portal.session.c_str(), id.c_str(), now, nullptr),
                                      nullptr);
    }
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
    say("pressed " + id);
}

// Another program on the same bus, which must not be able to press keys.
void press_as_stranger(const std::string& id) {
    GDBusConnection* stranger = g_dbus_connection_new_for_address_sync(
        g_getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (stranger == nullptr) return say("no stranger");
    press(stranger, id);
    g_object_unref(stranger);
}

GMainLoop* loop = nullptr;

// Read through a channel of its own: a stream buffer could hold a second
// line after the descriptor stopped being readable.
gboolean read_command(GIOChannel* input, GIOCondition, gpointer) {
    char* text = nullptr;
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
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
    GError* error = nullptr;
    portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (portal.bus == nullptr) {
        std::cerr << "no session bus: " << error->message << '\n';
        return 1;
    }
    portal.node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    g_dbus_connection_register_object(portal.bus, portal_path, portal.node->interfaces[0], &shortcuts_vtable, nullptr,
                                      nullptr, nullptr);
    loop = g_main_loop_new(nullptr, FALSE);
    g_bus_own_name_on_connection(
        portal.bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer) { say("ready"); },
        [](GDBusConnection*, const char*, gpointer) { g_main_loop_quit(loop); }, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), read_command, nullptr);
    g_main_loop_run(loop);
    return 0;
}
