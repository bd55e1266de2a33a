#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/lease.hpp"

namespace orv::platform {

class WebContext;
// The toolkit halves of the types below, defined in native.hpp.
struct NativeReply;
struct NativePageContent;
struct NativeWindow;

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

// The monitors of the default display, in the display's own order. Main thread only.
std::vector<Monitor> monitors();

// Hears every monitor plugged in or unplugged on the default display, for the
// life of the process. Main thread only.
void on_monitors_change(std::function<void()> listener);

// Whether a compositing manager runs on the default screen. Without one X keeps
// no picture of a covered window, so a meeting tool sharing it sends black or a
// frozen frame. Main thread only.
bool desktop_composited();

// How a page's message is answered: once, with text the page's script reads.
// Copies share the one answer. Main thread only.
class MessageReply {
  public:
    explicit MessageReply(std::shared_ptr<NativeReply> native) : m_native(std::move(native)) {}

    void send(const std::string& text) const;

  private:
    std::shared_ptr<NativeReply> m_native;
};

// Hears each text message a page posts to the handler; other values are
// dropped before it.
using MessageListener = std::function<void(std::string message, const MessageReply& reply)>;

// What one web view's pages get before the first load: the scripts that run
// ahead of their own and the handler they post messages to. Main thread only.
class PageContent {
  public:
    explicit PageContent(NativePageContent& native) : m_native(native) {}

    // Runs in the top frame before any script of the page, on every load; with
    // a URL pattern ("app://ui/*"), only on pages that match it.
    void add_script(const std::string& source, const std::optional<std::string>& only_on = std::nullopt);
    // Pages post with window.webkit.messageHandlers.<handler>.postMessage.
    void on_message(const std::string& handler, MessageListener listener);

  private:
    NativePageContent& m_native;
};

// One top-level window holding one web view. Lives on the main thread and is
// owned by the registry; it disappears from it when the window is destroyed.
// Every call is main thread only.
class AppWindow {
  public:
    AppWindow(std::uint64_t id, std::string label, std::unique_ptr<NativeWindow> native);
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;
    ~AppWindow();

    [[nodiscard]] std::uint64_t id() const { return m_id; }
    [[nodiscard]] const std::string& label() const { return m_label; }

    [[nodiscard]] std::string title() const;
    void set_title(const std::string& title);
    [[nodiscard]] std::string uri() const;
    // Shown and not minimised: whether anything of it can be on screen.
    [[nodiscard]] bool visible() const;
    [[nodiscard]] bool minimised() const;
    // Whether this window holds the keyboard focus of the desktop.
    [[nodiscard]] bool active() const;
    void set_fullscreen(bool fullscreen);
    [[nodiscard]] bool fullscreen() const;
    // Out of fullscreen, at the given area, for a window already on screen.
    void move_to(const ScreenArea& area);
    void present();
    // Back from minimised; the window manager may raise it and give it the focus.
    void restore();
    // Hears each change between minimised and not, as the window manager makes
    // it, for as long as the window lives.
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

    // The toolkit's side, for the platform folder's own files.
    [[nodiscard]] NativeWindow& native() const { return *m_native; }

  private:
    std::uint64_t m_id;
    std::string m_label;
    std::unique_ptr<NativeWindow> m_native;
};

// The open windows by id and label. Every call is main thread only.
class WindowRegistry {
  public:
    // Called for every new view before its first load, so the bridge and the
    // user scripts are in place when the page starts.
    using ViewSetup = std::function<void(PageContent& content, const std::string& label, std::uint64_t id)>;
    using Destroyed = std::function<void(const std::string& label)>;
    using FilesChosen = std::function<void(const std::string& label, const std::vector<std::filesystem::path>& paths)>;

    WindowRegistry(const WebContext& context, ViewSetup setup);
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;
    ~WindowRegistry();

    // Builds the window and its view without loading anything yet; show() and
    // load happen in open() or, under automation, when the driver asks.
    AppWindow& create(const WindowSpec& window_spec, Automation automation);
    static void show(AppWindow& window, const WindowSpec& window_spec);

    // Lets a WebDriver session drive the application under the given name; the
    // session's first window comes from the callback.
    using WindowForSession = std::function<AppWindow&()>;
    void allow_automation(const std::string& application_name, unsigned major, unsigned minor, unsigned patch,
                          WindowForSession window_for_session);

    // Every listener hears of every window destroyed while the registry lives,
    // in the order they were added.
    void on_destroyed(Destroyed listener) { m_destroyed.push_back(std::move(listener)); }
    // A page asking for files gets the shell's own file chooser; every listener hears the files
    // the person picked in it, with the label of the window whose page asked, before WebKit
    // hands them to the page.
    void on_files_chosen(FilesChosen listener) { m_files_chosen.push_back(std::move(listener)); }

    [[nodiscard]] AppWindow* find(const std::string& label);
    [[nodiscard]] AppWindow* find(std::uint64_t id);
    [[nodiscard]] bool alive(std::uint64_t id) const;
    // Labels in byte order.
    [[nodiscard]] std::vector<std::string> labels() const;
    [[nodiscard]] std::vector<AppWindow*> windows();

  private:
    void forget(std::uint64_t id);
    void files_chosen(std::uint64_t id, const std::vector<std::filesystem::path>& paths);

    const WebContext& m_context;
    ViewSetup m_setup;
    std::vector<Destroyed> m_destroyed;
    std::vector<FilesChosen> m_files_chosen;
    std::uint64_t m_next_id = 1;
    std::map<std::uint64_t, std::unique_ptr<AppWindow>> m_windows;
    // Windows may be destroyed after the registry, as the process ends.
    Lease m_lease;
};

}  // namespace orv::platform
