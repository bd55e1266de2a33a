#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::platform {

struct WindowSpec {
    std::string label;
    std::string title;
    std::string uri;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    bool fullscreen = false;
    // Runs in the page before any of its own scripts, on every load.
    std::optional<std::string> init_script;
    // An identity of its own (the Wayland application id, the X11 window
    // class), so a window picker that groups a program's windows lists this
    // one apart; empty for the program's own.
    std::string application_id;
};

enum class Automation { off, controlled };

// A rectangle on the desktop, in logical pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

struct Monitor {
    ScreenArea geometry;
    // What panels and docks leave free.
    ScreenArea workarea;
};

// The monitors of the default display, in the display's own order.
std::vector<Monitor> monitors();

// Whether a compositing manager runs on the default screen. Without one X keeps
// no picture of a covered window, so a meeting tool sharing it sends black or a
// frozen frame.
bool desktop_composited();

// One top-level GTK window holding one web view. Lives on the main thread and
// is owned by the registry; it disappears from it when GTK destroys it.
class AppWindow {
  public:
    AppWindow(std::uint64_t id, std::string label, GtkWindow* window, WebKitWebView* view);

    [[nodiscard]] std::uint64_t id() const { return m_id; }
    [[nodiscard]] const std::string& label() const { return m_label; }
    [[nodiscard]] GtkWindow* gtk_window() const { return m_window; }
    [[nodiscard]] WebKitWebView* view() const { return m_view; }

    [[nodiscard]] std::string title() const;
    void set_title(const std::string& title);
    [[nodiscard]] std::string uri() const;
    // Shown and not minimised: whether anything of it can be on screen.
    [[nodiscard]] bool visible() const;
    [[nodiscard]] bool minimised() const;
    // Whether this window holds the keyboard focus of the desktop.
    [[nodiscard]] bool active() const;
    void set_fullscreen(bool fullscreen);
    void present();
    // Back from minimised; the window manager may raise it and give it the focus.
    void restore();
    // Hears each change between minimised and not, as the window manager makes it.
    void on_minimised_change(std::function<void(bool minimised)> listener);
    // Whether a WebDriver session drives this window's view.
    [[nodiscard]] Automation automation() const;
    // Index into monitors() of the monitor the window is mostly on; none before
    // the window has been shown.
    [[nodiscard]] std::optional<std::size_t> monitor_index() const;
    // Both placements take effect when the window is first shown.
    void place_fullscreen_on(std::size_t monitor);
    // Windowed at the given area, mapped without taking the keyboard focus so
    // the window in front stays in front.
    void place_behind(const ScreenArea& area);
    void evaluate(const std::string& script);
    void destroy();

  private:
    std::uint64_t m_id;
    std::string m_label;
    GtkWindow* m_window;
    WebKitWebView* m_view;
};

class WindowRegistry {
  public:
    // Called for every new view before its first load, so the bridge and the
    // user scripts are in place when the page starts.
    using ViewSetup = std::function<void(WebKitUserContentManager*, const std::string& label, std::uint64_t id)>;
    using Destroyed = std::function<void(const std::string& label)>;

    WindowRegistry(WebKitWebContext* context, ViewSetup setup);
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Builds the window and its view without loading anything yet; show() and
    // load happen in open() or, under automation, when the driver asks.
    AppWindow& create(const WindowSpec& window_spec, Automation automation);
    static void show(AppWindow& window, const WindowSpec& window_spec);

    // Every listener hears of every window GTK destroys, in the order they were added.
    void on_destroyed(Destroyed listener) { m_destroyed.push_back(std::move(listener)); }

    [[nodiscard]] AppWindow* find(const std::string& label);
    [[nodiscard]] AppWindow* find(std::uint64_t id);
    [[nodiscard]] bool alive(std::uint64_t id) const;
    // Labels in byte order.
    [[nodiscard]] std::vector<std::string> labels() const;
    [[nodiscard]] std::vector<AppWindow*> windows();

  private:
    void forget(std::uint64_t id);

    WebKitWebContext* m_context;
    ViewSetup m_setup;
    std::vector<Destroyed> m_destroyed;
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, std::unique_ptr<AppWindow>> m_windows;
};

}  // namespace orv::platform
