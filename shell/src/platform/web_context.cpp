/*
 * Builds the WebKit context on the given data and cache folders, wires up browser automation, and
 * wraps the GTK start and main loop. Automation works in two steps: the context signals a started
 * session, and that session later asks for a view, which the stored callback supplies.
 */
#include "platform/web_context.hpp"

#include <memory>

namespace orv::platform {
namespace {

// Owned by the "automation-started" handler on the context. Sessions only borrow it.
struct Automation {
    std::string name;
    unsigned major;
    unsigned minor;
    unsigned patch;
    WebContext::ViewForSession view_for_session;
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const auto* automation = static_cast<Automation*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation->name.c_str());
    webkit_application_info_set_version(info, automation->major, automation->minor, automation->patch);
    webkit_automation_session_set_application_info(session, info);
    // Drops the reference from webkit_application_info_new; the session holds its own.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer inner) -> WebKitWebView* {
                         return static_cast<Automation*>(inner)->view_for_session();
                     }),
                     data);
}

}  // namespace

WebContext WebContext::create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir) {
    const auto website_data = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    return WebContext(
        GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(website_data.get())));
}

void WebContext::allow_automation(const std::string& application_name, unsigned major, unsigned minor, unsigned patch,
                                  ViewForSession view_for_session) {
    webkit_web_context_set_automation_allowed(m_context.get(), TRUE);
    // The destroy notifier deletes the Automation when the handler goes away, so it lasts as long
    // as the handler can be called.
    g_signal_connect_data(
        m_context.get(), "automation-started", G_CALLBACK(on_automation_started),
        new Automation{application_name, major, minor, patch, std::move(view_for_session)},
        [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags{});
}

bool init_toolkit(int& argc, char**& argv) {
    // Unlike gtk_init, this reports a display that cannot be opened instead of ending the process.
    return gtk_init_check(&argc, &argv) != FALSE;
}

void run_main_loop() {
    gtk_main();
}

void quit_main_loop() {
    gtk_main_quit();
}

}  // namespace orv::platform
