#include "platform/gtk_window.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "platform/gobject.hpp"
#include "platform/navigation_policy.hpp"

namespace orv::platform {
namespace {

void paint_black(GtkWindow* window, WebKitWebView* view) {
    // Before the page paints, a shared window must show nothing but black.
    const auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), "window { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
    webkit_web_view_set_background_color(view, &black);
}

GdkFilterReturn redraw_view_when_exposures_end(GdkXEvent* native, GdkEvent*, gpointer view) {
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type == Expose && event->xexpose.count == 0) gtk_widget_queue_draw(GTK_WIDGET(view));
    return GDK_FILTER_CONTINUE;
}

// Without a compositing manager X keeps no pixels of a covered window and asks
// for them again once it is uncovered. The web view then repaints the region
// only in part, and the window's own black stays where the other window had
// been: on the Stage, a hole in what the client sees, until the page next
// changes. Redrawing the whole view after the exposures brings every pixel back.
void repaint_whole_view_when_uncovered(GtkWindow* window, WebKitWebView* view) {
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         GdkWindow* surface = gtk_widget_get_window(widget);
                         if (GDK_IS_X11_WINDOW(surface))
                             gdk_window_add_filter(surface, redraw_view_when_exposures_end, data);
                     }),
                     view);
    g_signal_connect(window, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         gdk_window_remove_filter(gtk_widget_get_window(widget), redraw_view_when_exposures_end, data);
                     }),
                     view);
}

// The X11 class is read when the window is mapped, so it is set now; the
// Wayland id belongs to the surface, which exists once the window is realised.
void give_identity(GtkWindow* window, const std::string& application_id) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, application_id.c_str(), application_id.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_signal_connect_data(
        window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
            GdkWindow* surface = gtk_widget_get_window(widget);
            if (GDK_IS_WAYLAND_WINDOW(surface))
                gdk_wayland_window_set_application_id(surface, static_cast<const char*>(data));
        }),
        g_strdup(application_id.c_str()), [](gpointer data, GClosure*) { g_free(data); }, GConnectFlags{});
}

}  // namespace

AppWindow::AppWindow(std::uint64_t id, std::string label, GtkWindow* window, WebKitWebView* view)
    : m_id(id), m_label(std::move(label)), m_window(window), m_view(view) {}

std::string AppWindow::title() const {
    const char* title = gtk_window_get_title(m_window);
    return title != nullptr ? title : "";
}

void AppWindow::set_title(const std::string& title) {
    gtk_window_set_title(m_window, title.c_str());
}

std::string AppWindow::uri() const {
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri != nullptr ? uri : "unknown";
}

bool AppWindow::visible() const {
    return gtk_widget_get_visible(GTK_WIDGET(m_window)) != FALSE && !minimised();
}

bool AppWindow::minimised() const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool AppWindow::active() const {
    return gtk_window_is_active(m_window) != FALSE;
}

void AppWindow::restore() {
    gtk_window_deiconify(m_window);
}

void AppWindow::on_minimised_change(std::function<void(bool minimised)> listener) {
    using Listener = std::function<void(bool)>;
    g_signal_connect_data(
        m_window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
            if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
                (*static_cast<Listener*>(data))((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
            }
            return FALSE;
        }),
        new Listener(std::move(listener)), [](gpointer data, GClosure*) { delete static_cast<Listener*>(data); },
        GConnectFlags{});
}

void AppWindow::set_fullscreen(bool fullscreen) {
    if (fullscreen) {
        gtk_window_fullscreen(m_window);
    } else {
        gtk_window_unfullscreen(m_window);
    }
}

void AppWindow::present() {
    gtk_window_present(m_window);
}

Automation AppWindow::automation() const {
    return webkit_web_view_is_controlled_by_automation(m_view) != FALSE ? Automation::controlled : Automation::off;
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> found;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return found;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        GdkRectangle workarea{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workarea);
        found.push_back({{geometry.x, geometry.y, geometry.width, geometry.height},
                         {workarea.x, workarea.y, workarea.width, workarea.height}});
    }
    return found;
}

bool desktop_composited() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen) != FALSE;
}

std::optional<std::size_t> AppWindow::monitor_index() const {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (surface == nullptr) return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        if (gdk_display_get_monitor(display, i) == monitor) return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

void AppWindow::place_fullscreen_on(std::size_t monitor) {
    // The window manager fullscreens a window on the monitor it sits on, so
    // it is put there first.
    const auto all = monitors();
    if (monitor < all.size()) gtk_window_move(m_window, all[monitor].geometry.x, all[monitor].geometry.y);
    gtk_window_fullscreen_on_monitor(m_window, gtk_window_get_screen(m_window), static_cast<int>(monitor));
}

void AppWindow::place_behind(const ScreenArea& area) {
    gtk_window_set_default_size(m_window, area.width, area.height);
    gtk_window_move(m_window, area.x, area.y);
    gtk_window_set_focus_on_map(m_window, FALSE);
}

void AppWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void AppWindow::destroy() {
    gtk_widget_destroy(GTK_WIDGET(m_window));
}

WindowRegistry::WindowRegistry(WebKitWebContext* context, ViewSetup setup)
    : m_context(context), m_setup(std::move(setup)) {}

AppWindow& WindowRegistry::create(const WindowSpec& window_spec, Automation automation) {
    const std::uint64_t id = m_next_id++;
    const auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    if (window_spec.init_script) {
        WebKitUserScript* script =
            webkit_user_script_new(window_spec.init_script->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
        webkit_user_script_unref(script);
    }
    m_setup(content.get(), window_spec.label, id);

    // Only our own pages load in these views, and the cockpit starts the
    // Stage's video from another window, where no gesture on the Stage exists.
    const auto policies = GRef<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "user-content-manager", content.get(), "website-policies",
        policies.get(), "is-controlled-by-automation", automation == Automation::controlled ? TRUE : FALSE, nullptr));
    keep_on_origin_of(view, window_spec.uri);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, window_spec.title.c_str());
    gtk_window_set_default_size(window, window_spec.width, window_spec.height);
    GdkGeometry minimum{};
    minimum.min_width = window_spec.min_width;
    minimum.min_height = window_spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    paint_black(window, view);
    repaint_whole_view_when_uncovered(window, view);
    if (!window_spec.application_id.empty()) give_identity(window, window_spec.application_id);

    auto owned = std::make_unique<AppWindow>(id, window_spec.label, window, view);
    AppWindow& created = *owned;
    m_windows.emplace(id, std::move(owned));

    struct Link {
        WindowRegistry* registry;
        std::uint64_t id;
    };
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            const auto* link = static_cast<Link*>(data);
            link->registry->forget(link->id);
        }),
        new Link{this, id}, [](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags{});
    // A page (or the automation driver) closing the view closes its window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                         gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     nullptr);
    return created;
}

void WindowRegistry::show(AppWindow& window, const WindowSpec& window_spec) {
    if (window_spec.fullscreen) gtk_window_fullscreen(window.gtk_window());
    gtk_widget_show_all(GTK_WIDGET(window.gtk_window()));
    if (!window_spec.uri.empty()) webkit_web_view_load_uri(window.view(), window_spec.uri.c_str());
}

AppWindow* WindowRegistry::find(const std::string& label) {
    for (auto& [id, window] : m_windows) {
        if (window->label() == label) return window.get();
    }
    return nullptr;
}

AppWindow* WindowRegistry::find(std::uint64_t id) {
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.get();
}

bool WindowRegistry::alive(std::uint64_t id) const {
    return m_windows.contains(id);
}

std::vector<std::string> WindowRegistry::labels() const {
    std::vector<std::string> labels;
    for (const auto& [id, window] : m_windows) labels.push_back(window->label());
    std::sort(labels.begin(), labels.end());
    return labels;
}

std::vector<AppWindow*> WindowRegistry::windows() {
    std::vector<AppWindow*> out;
    for (auto& [id, window] : m_windows) out.push_back(window.get());
    return out;
}

void WindowRegistry::forget(std::uint64_t id) {
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) return;
    const std::string label = found->second->label();
    m_windows.erase(found);
    for (const auto& listener : m_destroyed) listener(label);
}

}  // namespace orv::platform
