#include "platform/x11_hotkeys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>
#include <utility>

// Xlib spells its return code type as a macro that would hide ours.
#undef Status

namespace orv::platform {
namespace {

// XGrabKey reports a key someone else holds only as an asynchronous protocol
// error, and Xlib's error handler is process-wide (GDK has one too), so ours
// is put in place just around our own requests and passes on everything else.
Display* g_trapped_display = nullptr;
int g_trapped_error = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_error(Display* display, XErrorEvent* event) {
    if (display == g_trapped_display) {
        if (g_trapped_error == 0) g_trapped_error = event->error_code;
        return 0;
    }
    return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
}

class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        g_trapped_display = display;
        g_trapped_error = 0;
        g_previous_handler = XSetErrorHandler(trap_error);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap() {
        XSetErrorHandler(g_previous_handler);
        g_trapped_display = nullptr;
    }

    // Waits for the server to have answered every request sent so far.
    int error() {
        XSync(m_display, False);
        return g_trapped_error;
    }

  private:
    Display* m_display;
};

std::string x11_key_name(const std::string& key) {
    if (key.size() == 1) return {static_cast<char>(g_ascii_tolower(key[0]))};
    static const std::map<std::string_view, std::string_view> renamed = {
        {"Space", "space"},   {"Enter", "Return"}, {"Backspace", "BackSpace"}, {"PageUp", "Prior"},
        {"PageDown", "Next"}, {"Plus", "plus"},    {"Minus", "minus"},         {"Period", "period"},
    };
    const auto found = renamed.find(key);
    return found != renamed.end() ? std::string(found->second) : key;
}

unsigned x11_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if ((modifiers & Modifier::control) != 0) mask |= ControlMask;
    if ((modifiers & Modifier::shift) != 0) mask |= ShiftMask;
    if ((modifiers & Modifier::alt) != 0) mask |= Mod1Mask;
    if ((modifiers & Modifier::super) != 0) mask |= Mod4Mask;
    return mask;
}

constexpr unsigned chord_modifier_mask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    if (num_lock == 0) return 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1U << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

}  // namespace

struct X11KeyGrabber::Connection {
    Display* display = nullptr;
    Window root = 0;
    unsigned num_lock = 0;
    guint watch = 0;
    guint drain = 0;
    KeyListener listener;
    std::map<std::pair<KeyCode, unsigned>, KeyChord> grabs;
    // Keys down now, so a held key's repeats are not new presses and its
    // release is reported even when the modifiers came up first.
    std::map<KeyCode, KeyChord> down;

    // Caps Lock and Num Lock must not stop a shortcut, so each combination is
    // grabbed once for every state of the two.
    [[nodiscard]] std::set<unsigned> lock_variants() const { return {0U, LockMask, num_lock, LockMask | num_lock}; }

    void handle(const XKeyEvent& event) {
        const auto keycode = static_cast<KeyCode>(event.keycode);
        if (event.type == KeyPress) {
            const auto grab = grabs.find({keycode, event.state & chord_modifier_mask});
            if (grab == grabs.end() || down.contains(keycode)) return;
            down.emplace(keycode, grab->second);
            listener(grab->second, KeyState::pressed);
        } else if (event.type == KeyRelease) {
            const auto held = down.find(keycode);
            if (held == down.end()) return;
            const KeyChord chord = held->second;
            down.erase(held);
            listener(chord, KeyState::released);
        }
    }

    void drain_events() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease) handle(event.xkey);
        }
    }

    // Waiting for a reply can pull events into Xlib's queue without the socket
    // becoming readable again, so the queue is emptied on the next idle turn.
    void schedule_drain() {
        if (drain != 0) return;
        drain = g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Connection*>(data);
                self->drain = 0;
                self->drain_events();
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

Result<std::unique_ptr<KeyGrabber>> X11KeyGrabber::open(KeyListener listener) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') return fail("global shortcuts need an X display and DISPLAY is not set");
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return fail("could not connect to the X display " + std::string(name));

    auto connection = std::make_unique<Connection>();
    connection->display = display;
    connection->root = DefaultRootWindow(display);
    connection->num_lock = num_lock_mask(display);
    connection->listener = std::move(listener);
    // Without this a held key arrives as release and press pairs, which would
    // read as many separate strokes.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    connection->watch = g_unix_fd_add(
        ConnectionNumber(display), G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<Connection*>(data)->drain_events();
            return G_SOURCE_CONTINUE;
        },
        connection.get());
    return std::unique_ptr<KeyGrabber>(new X11KeyGrabber(std::move(connection)));
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

X11KeyGrabber::~X11KeyGrabber() {
    g_source_remove(m_connection->watch);
    if (m_connection->drain != 0) g_source_remove(m_connection->drain);
    XCloseDisplay(m_connection->display);
}

Status X11KeyGrabber::grab(const KeyChord& chord) {
    auto& c = *m_connection;
    const std::string name = x11_key_name(chord.key);
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(c.display, symbol);
    if (keycode == 0) return fail("this keyboard has no " + chord.key + " key");
    const unsigned modifiers = x11_modifiers(chord.modifiers);

    ErrorTrap trap(c.display);
    for (const unsigned variant : c.lock_variants()) {
        XGrabKey(c.display, keycode, modifiers | variant, c.root, True, GrabModeAsync, GrabModeAsync);
    }
    const int error = trap.error();
    c.schedule_drain();
    if (error != 0) {
        for (const unsigned variant : c.lock_variants()) XUngrabKey(c.display, keycode, modifiers | variant, c.root);
        XFlush(c.display);
        if (error == BadAccess) return fail("another application already uses it");
        return fail("the X server refused it (error " + std::to_string(error) + ")");
    }
    c.grabs.insert_or_assign({keycode, modifiers}, chord);
    return {};
}

void X11KeyGrabber::release(const KeyChord& chord) {
    auto& c = *m_connection;
    for (auto grab = c.grabs.begin(); grab != c.grabs.end();) {
        if (grab->second != chord) {
            ++grab;
            continue;
        }
        const auto [keycode, modifiers] = grab->first;
        for (const unsigned variant : c.lock_variants()) XUngrabKey(c.display, keycode, modifiers | variant, c.root);
        std::erase_if(c.down, [&chord](const auto& held) { return held.second == chord; });
        grab = c.grabs.erase(grab);
    }
    XFlush(c.display);
}

}  // namespace orv::platform
