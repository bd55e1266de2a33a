/*
 * Serves the interface from resources compiled into the program. Registration hands WebKit a
 * heap-allocated policy together with the callback; each request then has its address parsed, its
 * path looked up under a fixed resource root, and its answer sent through the shared response
 * helpers.
 */
#include "schemes/ui_scheme.hpp"

#include <gio/gio.h>

#include "platform/gobject.hpp"
#include "schemes/scheme_response.hpp"
#include "schemes/ui_assets.hpp"

// Generated from the built user interface by glib-compile-resources.
extern "C" GResource* orv_ui_get_resource(void);

namespace orv::schemes {
namespace {

constexpr std::string_view resource_root = "/com/orvanestudios/presenter/ui";

// Owned by the WebKit registration, which frees it through the deleter passed there; serve only
// borrows it.
struct UiScheme {
    std::string policy;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<UiScheme*>(data);
    const platform::GUriPtr uri(g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr));
    // An address that fails to parse leaves the host empty, so it ends in the 404 below even
    // though its path falls back to the start page.
    const std::string host = uri && g_uri_get_host(uri.get()) != nullptr ? g_uri_get_host(uri.get()) : "";
    std::string path = uri ? g_uri_get_path(uri.get()) : "";
    if (path.empty() || path == "/") path = "/index.html";

    // Built before the lookup so that the 404 answer carries the policy too.
    ResponseHeaders headers{{"Content-Security-Policy", scheme->policy}};
    // Resource paths are looked up, never joined onto a folder, so ".." in a
    // request cannot reach anything but another compiled-in file.
    const platform::GBytesPtr bytes(host == "ui" ? g_resource_lookup_data(orv_ui_get_resource(),
                                                                          (std::string(resource_root) + path).c_str(),
                                                                          G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
                                                 : nullptr);
    if (!bytes) {
        finish_text(request, 404, "not found", headers);
        return;
    }
    finish_bytes(request, 200, std::string(mime_for(path)), bytes.get(), headers);
}

}  // namespace

void register_ui_scheme(WebKitWebContext* context, std::string content_security_policy) {
    // The temporary string supplies the null-terminated name the C call needs, which a string_view
    // does not promise.
    webkit_web_context_register_uri_scheme(context, std::string(ui_scheme).c_str(), serve,
                                           new UiScheme{std::move(content_security_policy)},
                                           [](gpointer data) { delete static_cast<UiScheme*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marking the scheme secure keeps its pages from being treated as insecure content, and
    // enabling CORS lets cross-origin requests be made to it.
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(ui_scheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(ui_scheme).c_str());
}

}  // namespace orv::schemes
