/*
 * Builds and runs the GTK windows that each hold one WebKit view, and keeps them in a registry by
 * id. WindowRegistry::create prepares the scripts, the view, the window and the signal handlers
 * without loading anything; show then maps the window and loads its page. AppWindow turns calls
 * into GTK and WebKit requests and reads state back from the toolkit. When a window is destroyed,
 * by the shell, by its page or by the desktop, its destroy signal leads to forget, which drops the
 * AppWindow and tells the listeners. The handlers that reach back to the registry check a lease
 * first, as a window can outlive it.
 */
#include "platform/gtk_window.hpp"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>

#include "platform/main_thread.hpp"
#include "platform/native.hpp"
#include "platform/web_context.hpp"

namespace orv::platform {
namespace {

// Two layers need the colour: the style covers the window itself, the background colour covers the
// view inside it before its page has painted.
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
    // X sends one exposure as a run of events whose count says how many still follow. Three
    // rectangles arrive with counts 2, 1 and 0, and only the last one queues the redraw.
    if (event->type == Expose && event->xexpose.count == 0) gtk_widget_queue_draw(GTK_WIDGET(view));
    // GDK must still handle the event itself, or its own drawing of the exposed region would be
    // lost.
    return GDK_FILTER_CONTINUE;
}

// Without a compositing manager X keeps no pixels of a covered window and asks
// for them again once it is uncovered. The web view then repaints the region
// only in part, and the window's own black stays where the other window had
// been: on the Stage, a hole in what the client sees, until the page next
// changes. Redrawing the whole view after the exposures brings every pixel back.
void repaint_whole_view_when_uncovered(GtkWindow* window, WebKitWebView* view) {
    // The surface exists only from realisation on, so the filter cannot be added earlier. Expose
    // events are an X11 matter, hence the check of the surface type.
    g_signal_connect(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         GdkWindow* surface = gtk_widget_get_window(widget);
                         if (GDK_IS_X11_WINDOW(surface))
                             gdk_window_add_filter(surface, redraw_view_when_exposures_end, data);
                     }),
                     view);
    // Handlers run here before GTK gives up the surface, so it can still be fetched. A filter is
    // found by its function and data together, so both must match those given on realisation.
    g_signal_connect(window, "unrealize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                         gdk_window_remove_filter(gtk_widget_get_window(widget), redraw_view_when_exposures_end, data);
                     }),
                     view);
}

// What a session needs when it starts, which may be long after allow_automation has returned.
struct AutomationSetup {
    std::string name;
    unsigned major;
    unsigned minor;
    unsigned patch;
    WindowRegistry::WindowForSession window_for_session;
};

// Runs as a WebDriver session starts: tells it the application's name and version, then connects
// the handler that supplies its view.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const GOwned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    const auto* automation = static_cast<AutomationSetup*>(data);
    webkit_application_info_set_name(info.get(), automation->name.c_str());
    webkit_application_info_set_version(info.get(), automation->major, automation->minor, automation->patch);
    webkit_automation_session_set_application_info(session, info.get());
    // The context owns the automation data for its whole life, and sessions
    // end before it.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer inner) -> WebKitWebView* {
                         // Hands the driver the view of a window the callback picks or makes.
                         // WebKit expects a view built under automation, so that window must have
                         // been created with Automation::controlled.
                         return static_cast<AutomationSetup*>(inner)->window_for_session().native().view;
                     }),
                     data);
}

// The X11 class is read when the window is mapped, so it is set now; the
// Wayland id belongs to the surface, which exists once the window is realised.
void give_identity(GtkWindow* window, const std::string& application_id) {
    // GTK 3 marks this call as deprecated; the two macros silence the warning for it alone.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, application_id.c_str(), application_id.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    connect_owned(window, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
                      GdkWindow* surface = gtk_widget_get_window(widget);
                      // On X11 this is passed over, and the class set above does the work.
                      if (GDK_IS_WAYLAND_WINDOW(surface))
                          gdk_wayland_window_set_application_id(surface, static_cast<std::string*>(data)->c_str());
                  }),
                  application_id);
}

}  // namespace

// Builds the string in the JavaScript context the message came from. The text goes over as a C
// string, so it ends at its first zero byte.
void MessageReply::send(const std::string& text) const {
    expect_main_thread();
    const auto value = GRef<JSCValue>::adopt(jsc_value_new_string(m_native->context.get(), text.c_str()));
    webkit_script_message_reply_return_value(m_native->reply.get(), value.get());
}

void PageContent::add_script(const std::string& source, const std::optional<std::string>& only_on) {
    expect_main_thread();
    const std::array<const char*, 2> allowed{only_on ? only_on->c_str() : nullptr, nullptr};
    const GOwned<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        only_on ? allowed.data() : nullptr, nullptr));
    // The manager takes a reference of its own, so the local one can go when this returns.
    webkit_user_content_manager_add_script(m_native.content, script.get());
}

void PageContent::on_message(const std::string& handler, MessageListener listener) {
    expect_main_thread();
    webkit_user_content_manager_register_script_message_handler_with_reply(m_native.content, handler.c_str(), nullptr);
    // The part after the colons limits the signal to one handler: for "bridge" it is
    // "script-message-with-reply-received::bridge", and messages to other handlers do not arrive
    // here.
    const std::string signal = "script-message-with-reply-received::" + handler;
    connect_owned(m_native.content, signal.c_str(),
                  G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                 gpointer data) -> gboolean {
                      // Returning TRUE without an answer leaves the page's promise pending,
                      // which is all a value that is not text earns.
                      if (!jsc_value_is_string(value)) return TRUE;
                      const GText message(jsc_value_to_string(value));
                      // Takes its own references to the reply and the context, so a listener may
                      // keep a copy of the answer and send it after this handler has returned.
                      const MessageReply answer(std::make_shared<NativeReply>(
                          NativeReply{GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>(
                                          webkit_script_message_reply_ref(reply)),
                                      GRef<JSCContext>::share(jsc_value_get_context(value))}));
                      (*static_cast<MessageListener*>(data))(message.get(), answer);
                      // Tells WebKit the message is taken care of, even if the answer is only sent
                      // later.
                      return TRUE;
                  }),
                  std::move(listener));
}

AppWindow::AppWindow(std::uint64_t id, std::string label, std::unique_ptr<NativeWindow> native)
    : m_id(id), m_label(std::move(label)), m_native(std::move(native)) {}

// Defined here because the header only declares NativeWindow, and deleting one needs the full
// type.
AppWindow::~AppWindow() = default;

std::string AppWindow::title() const {
    expect_main_thread();
    const char* title = gtk_window_get_title(m_native->window);
    return title != nullptr ? title : "";
}

void AppWindow::set_title(const std::string& title) {
    expect_main_thread();
    gtk_window_set_title(m_native->window, title.c_str());
}

// WebKit has no address until a first load was asked for; callers then get the word "unknown", not
// an empty string.
std::string AppWindow::uri() const {
    expect_main_thread();
    const char* uri = webkit_web_view_get_uri(m_native->view);
    return uri != nullptr ? uri : "unknown";
}

bool AppWindow::visible() const {
    expect_main_thread();
    return gtk_widget_get_visible(GTK_WIDGET(m_native->window)) != FALSE && !minimised();
}

// The state belongs to the surface, so a window that was never realised counts as not minimised.
bool AppWindow::minimised() const {
    expect_main_thread();
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_native->window));
    return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool AppWindow::active() const {
    expect_main_thread();
    return gtk_window_is_active(m_native->window) != FALSE;
}

void AppWindow::restore() {
    expect_main_thread();
    gtk_window_deiconify(m_native->window);
}

void AppWindow::on_minimised_change(std::function<void(bool minimised)> listener) {
    using Listener = std::function<void(bool)>;
    connect_owned(m_native->window, "window-state-event",
                  G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                      // The event also reports changes of focus, maximising and fullscreen. Only
                      // when the mask names the iconified bit did that bit change; without this
                      // test, going fullscreen would be heard as a change to "not minimised".
                      if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) != 0) {
                          (*static_cast<Listener*>(data))((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
                      }
                      // Lets other handlers of the event, GTK's own included, run as well.
                      return FALSE;
                  }),
                  Listener(std::move(listener)));
}

void AppWindow::set_fullscreen(bool fullscreen) {
    expect_main_thread();
    if (fullscreen) {
        gtk_window_fullscreen(m_native->window);
    } else {
        gtk_window_unfullscreen(m_native->window);
    }
}

// Reads what the window manager has granted, not what was last asked: just after set_fullscreen
// this can still give the old state.
bool AppWindow::fullscreen() const {
    expect_main_thread();
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_native->window));
    return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void AppWindow::move_to(const ScreenArea& area) {
    expect_main_thread();
    // Leaves fullscreen first, because the window manager sets the size and place of a fullscreen
    // window.
    gtk_window_unfullscreen(m_native->window);
    gtk_window_resize(m_native->window, area.width, area.height);
    gtk_window_move(m_native->window, area.x, area.y);
}

void AppWindow::present() {
    expect_main_thread();
    gtk_window_present(m_native->window);
}

// The flag is fixed when create builds the view, so the answer stays the same for the window's
// life.
Automation AppWindow::automation() const {
    expect_main_thread();
    return webkit_web_view_is_controlled_by_automation(m_native->view) != FALSE ? Automation::controlled
                                                                                : Automation::off;
}

std::vector<Monitor> monitors() {
    expect_main_thread();
    std::vector<Monitor> found;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display there are no monitors, and callers get an empty list.
    if (display == nullptr) return found;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry{};
        GdkRectangle workarea{};
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &workarea);
        // With a 40-pixel panel along the top of a 1920 by 1080 monitor at the origin, the
        // geometry is 0, 0, 1920, 1080 and the work area 0, 40, 1920, 1040.
        found.push_back({{geometry.x, geometry.y, geometry.width, geometry.height},
                         {workarea.x, workarea.y, workarea.width, workarea.height}});
    }
    return found;
}

// The listener is not told which monitor changed and has to ask monitors() again. Positions in
// that list may have shifted, so an index kept from before may mean another monitor.
void on_monitors_change(std::function<void()> listener) {
    expect_main_thread();
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return;
    using Listener = std::function<void()>;
    const auto changed =
        G_CALLBACK(+[](GdkDisplay*, GdkMonitor*, gpointer data) { (*static_cast<Listener*>(data))(); });
    // Each signal gets its own listener object, so the copy has to be made before the move on the
    // next line.
    connect_owned(display, "monitor-added", changed, Listener(listener));
    connect_owned(display, "monitor-removed", changed, Listener(std::move(listener)));
}

bool desktop_composited() {
    expect_main_thread();
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen) != FALSE;
}

std::optional<std::size_t> AppWindow::monitor_index() const {
    expect_main_thread();
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_native->window));
    if (surface == nullptr) return std::nullopt;
    GdkDisplay* display = gdk_window_get_display(surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        // A GdkMonitor does not know its own index, so it is looked up by pointer, in the same
        // order monitors() uses.
        if (gdk_display_get_monitor(display, i) == monitor) return static_cast<std::size_t>(i);
    }
    return std::nullopt;
}

void AppWindow::place_fullscreen_on(std::size_t monitor) {
    expect_main_thread();
    // The window manager fullscreens a window on the monitor it sits on, so
    // it is put there first.
    const auto all = monitors();
    // The check keeps the lookup within the list. With a second monitor starting at 1920, 0, index
    // 1 moves the window to that corner.
    if (monitor < all.size()) gtk_window_move(m_native->window, all[monitor].geometry.x, all[monitor].geometry.y);
    gtk_window_fullscreen_on_monitor(m_native->window, gtk_window_get_screen(m_native->window),
                                     static_cast<int>(monitor));
}

void AppWindow::place_behind(const ScreenArea& area) {
    expect_main_thread();
    // A default size counts only until the window is first shown, which is why move_to resizes
    // instead.
    gtk_window_set_default_size(m_native->window, area.width, area.height);
    gtk_window_move(m_native->window, area.x, area.y);
    // Has to be set before the window is mapped, as it is read at that moment.
    gtk_window_set_focus_on_map(m_native->window, FALSE);
}

// Starts the script and returns without waiting. No callback is given, so its result and any error
// it throws are dropped.
void AppWindow::evaluate(const std::string& script) {
    expect_main_thread();
    webkit_web_view_evaluate_javascript(m_native->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// GTK emits the destroy signal during this call, and while the registry lives its handler erases
// this very AppWindow. Callers must not touch the window, or any reference to it, afterwards.
void AppWindow::destroy() {
    expect_main_thread();
    gtk_widget_destroy(GTK_WIDGET(m_native->window));
}

// Keeps only a reference to the context, which therefore has to outlive the registry.
WindowRegistry::WindowRegistry(const WebContext& context, ViewSetup setup)
    : m_context(context), m_setup(std::move(setup)) {}

WindowRegistry::~WindowRegistry() = default;

AppWindow& WindowRegistry::create(const WindowSpec& window_spec, Automation automation) {
    expect_main_thread();
    // Ids start at 1 and only count up, so the id of a closed window does not come to mean another
    // one.
    const std::uint64_t id = m_next_id++;
    const auto content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Both this and the PageContent around it are locals: the setup callback may use its content
    // argument only during the call.
    NativePageContent content_native{content.get()};
    PageContent page_content(content_native);
    // Added before the setup callback runs, so it stands ahead of the scripts that callback adds.
    if (window_spec.init_script) page_content.add_script(*window_spec.init_script);
    m_setup(page_content, window_spec.label, id);

    // Only our own pages load in these views, and the cockpit starts the
    // Stage's video from another window, where no gesture on the Stage exists.
    const auto policies = GRef<WebKitWebsitePolicies>::adopt(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // These properties can be set only while the view is being built, so the content manager, the
    // policies and the automation choice must all be ready by now.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.native().context(),
                                              "user-content-manager", content.get(), "website-policies", policies.get(),
                                              "is-controlled-by-automation",
                                              automation == Automation::controlled ? TRUE : FALSE, nullptr));
    keep_on_origin_of(view, window_spec.uri);

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, window_spec.title.c_str());
    gtk_window_set_default_size(window, window_spec.width, window_spec.height);
    // The flag passed below makes GTK read only the two minimum fields; the rest of the structure
    // is ignored.
    GdkGeometry minimum{};
    minimum.min_width = window_spec.min_width;
    minimum.min_height = window_spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    // The container takes over the new view's floating reference; from here on the view goes when
    // the window does.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    paint_black(window, view);
    repaint_whole_view_when_uncovered(window, view);
    // Must come before show, since the identity and the redraw filter both wait for the window to
    // be realised.
    if (!window_spec.application_id.empty()) give_identity(window, window_spec.application_id);

    auto owned =
        std::make_unique<AppWindow>(id, window_spec.label, std::make_unique<NativeWindow>(NativeWindow{window, view}));
    // Taken before ownership moves into the map. The map holds a pointer, so the object keeps its
    // address, and the reference stays good until the window is destroyed.
    AppWindow& created = *owned;
    m_windows.emplace(id, std::move(owned));

    // What the handlers need to find their way back. The registry pointer may be used only while
    // the lease is held, and the id is looked up afresh, so a window already gone is simply not
    // found.
    struct Link {
        WindowRegistry* registry;
        Lease::Token lease;
        std::uint64_t id;
    };
    connect_owned(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      const auto* link = static_cast<Link*>(data);
                      if (link->lease.held()) link->registry->forget(link->id);
                  }),
                  Link{this, m_lease.token(), id});
    connect_owned(view, "run-file-chooser",
                  G_CALLBACK(+[](WebKitWebView* chooser_view, WebKitFileChooserRequest* request, gpointer data) {
                      const auto* link = static_cast<Link*>(data);
                      // The callback copies the link's fields instead of pointing at the link,
                      // because the person may answer the dialog long after this handler has
                      // returned.
                      choose_files_for(chooser_view, request,
                                       [registry = link->registry, lease = link->lease,
                                        id = link->id](const std::vector<std::filesystem::path>& paths) {
                                           if (lease.held()) registry->files_chosen(id, paths);
                                       });
                      // Tells WebKit the request is handled, so it does not open a chooser of its
                      // own.
                      return TRUE;
                  }),
                  Link{this, m_lease.token(), id});
    // A page (or the automation driver) closing the view closes its window.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                         // Goes through the window's destroy signal like any other closing, so the
                         // registry forgets it and the listeners hear of it.
                         gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(v)));
                     }),
                     nullptr);
    return created;
}

void WindowRegistry::show(AppWindow& window, const WindowSpec& window_spec) {
    expect_main_thread();
    const NativeWindow& native = window.native();
    // Asked for before the window is mapped, so that it can appear fullscreen from the start.
    if (window_spec.fullscreen) gtk_window_fullscreen(native.window);
    gtk_widget_show_all(GTK_WIDGET(native.window));
    // Loads last, when the scripts and handlers from create are in place. An empty address leaves
    // the view without a page.
    if (!window_spec.uri.empty()) webkit_web_view_load_uri(native.view, window_spec.uri.c_str());
}

void WindowRegistry::allow_automation(const std::string& application_name, unsigned major, unsigned minor,
                                      unsigned patch, WindowForSession window_for_session) {
    expect_main_thread();
    webkit_web_context_set_automation_allowed(m_context.native().context(), TRUE);
    // The setup is tied to the context, so whatever the session callback captures must stay valid
    // as long as sessions can start.
    connect_owned(m_context.native().context(), "automation-started", G_CALLBACK(on_automation_started),
                  AutomationSetup{application_name, major, minor, patch, std::move(window_for_session)});
}

// Labels are not checked for being unique. The map runs in order of id, so if windows 2 and 5
// share a label, window 2 is returned.
AppWindow* WindowRegistry::find(const std::string& label) {
    expect_main_thread();
    for (auto& [id, window] : m_windows) {
        if (window->label() == label) return window.get();
    }
    return nullptr;
}

// The pointer is only lent and dies with the window; code that waits should keep the id and look
// it up again.
AppWindow* WindowRegistry::find(std::uint64_t id) {
    expect_main_thread();
    const auto found = m_windows.find(id);
    return found == m_windows.end() ? nullptr : found->second.get();
}

bool WindowRegistry::alive(std::uint64_t id) const {
    expect_main_thread();
    return m_windows.contains(id);
}

std::vector<std::string> WindowRegistry::labels() const {
    expect_main_thread();
    std::vector<std::string> labels;
    for (const auto& [id, window] : m_windows) labels.push_back(window->label());
    // The map is ordered by id, so the labels come out in order of creation until sorted.
    std::sort(labels.begin(), labels.end());
    return labels;
}

// A snapshot in order of id. Closing a window while walking it leaves the list itself intact, but
// that window's pointer no longer leads anywhere.
std::vector<AppWindow*> WindowRegistry::windows() {
    expect_main_thread();
    std::vector<AppWindow*> out;
    for (auto& [id, window] : m_windows) out.push_back(window.get());
    return out;
}

void WindowRegistry::files_chosen(std::uint64_t id, const std::vector<std::filesystem::path>& paths) {
    expect_main_thread();
    const auto found = m_windows.find(id);
    // The window may have closed before the choice arrived; then no listener hears of it.
    if (found == m_windows.end()) return;
    // The label is passed straight from the window, so a listener must not destroy that window
    // while this loop runs.
    for (const auto& listener : m_files_chosen) listener(found->second->label(), paths);
}

void WindowRegistry::forget(std::uint64_t id) {
    expect_main_thread();
    const auto found = m_windows.find(id);
    if (found == m_windows.end()) return;
    // Copied first, because erasing the entry destroys the window object that holds the label.
    const std::string label = found->second->label();
    // Erased before the listeners run, so inside them find, alive and labels already answer
    // without this window, and a listener can tell whether it was the last.
    m_windows.erase(found);
    for (const auto& listener : m_destroyed) listener(label);
}

}  // namespace orv::platform
