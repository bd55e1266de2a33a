/*
 * Connects the shell's scheme servers to WebKit and wraps the toolkit's start, main loop and text
 * helpers. WebKit calls serve for each request on a registered scheme; it builds a SchemeRequest,
 * runs the stored server and picks a way to send the body by its type. Text, bundled files and
 * file slices all become an input stream with a length and leave through finish. The web context
 * is made on first use, and the calls that touch GTK or WebKit state check for the main thread
 * first.
 */
#include "platform/web_context.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <type_traits>

#include "platform/main_thread.hpp"
#include "platform/native.hpp"
#include "platform/toolkit/bounded_stream.hpp"

namespace orv::platform {
namespace {

// Each answer ends here, whatever its body. The WebKit response keeps its own reference to the
// stream, so callers may let their handles go on return although the page reads the bytes later.
void finish(WebKitURISchemeRequest* request, const SchemeResponse& response, GInputStream* body, gint64 length) {
    const auto answer = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(body, length));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void finish_bytes(WebKitURISchemeRequest* request, const SchemeResponse& response, GBytes* bytes) {
    const auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    finish(request, response, stream.get(), static_cast<gint64>(g_bytes_get_size(bytes)));
}

// Takes the response by value because it replaces the status and type; the server's other headers
// stay, so a page allowed to read the answer can read the error as well.
void finish_text(WebKitURISchemeRequest* request, SchemeResponse response, int status, const std::string& text) {
    response.status = status;
    response.mime = "text/plain; charset=utf-8";
    const GBytesPtr bytes(g_bytes_new(text.data(), text.size()));
    finish_bytes(request, response, bytes.get());
}

// The file is opened before anything is sent, so a file that has gone since the server looked at
// it can still be answered with 404.
void finish_file(WebKitURISchemeRequest* request, const SchemeResponse& response, const FileSlice& slice) {
    const auto file = GRef<GFile>::adopt(g_file_new_for_path(slice.path.c_str()));
    const auto stream = GRef<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, nullptr));
    if (!stream) {
        finish_text(request, response, 404, "not found");
        return;
    }
    if (slice.offset != 0 && g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(slice.offset), G_SEEK_SET,
                                             nullptr, nullptr) == FALSE) {
        finish_text(request, response, 500, "could not read the file");
        return;
    }
    // The file stream runs to the end of the file, so it is cut at the slice: offset 200 and
    // length 300 send bytes 200 to 499 and announce a length of 300.
    const auto bounded =
        GRef<GInputStream>::adopt(bounded_stream_new(G_INPUT_STREAM(stream.get()), static_cast<goffset>(slice.length)));
    finish(request, response, bounded.get(), static_cast<gint64>(slice.length));
}

// The data pointer is the SchemeServer that serve_scheme handed to WebKit. It is only borrowed
// here, since WebKit frees it through destroy_notify. The server runs to its end before the body
// is sent.
void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& server = *static_cast<SchemeServer*>(data);
    SchemeRequest asked{webkit_uri_scheme_request_get_uri(request), std::nullopt};
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request); headers != nullptr) {
        if (const char* range = soup_message_headers_get_one(headers, "Range"); range != nullptr) asked.range = range;
    }
    const SchemeResponse response = server(asked);
    std::visit(
        [&](const auto& body) {
            using Body = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Body, std::string>) {
                const GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
                finish_bytes(request, response, bytes.get());
            } else if constexpr (std::is_same_v<Body, BundledFile>) {
                // The lookup gives null for a path that is not among the compiled-in resources,
                // and that becomes the 404.
                const GBytesPtr bytes(
                    g_resources_lookup_data(body.path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
                if (bytes) {
                    finish_bytes(request, response, bytes.get());
                } else {
                    finish_text(request, response, 404, "not found");
                }
            } else {
                finish_file(request, response, body);
            }
        },
        response.body);
}

}  // namespace

WebContext::WebContext(std::unique_ptr<NativeWebContext> native) : m_native(std::move(native)) {}
WebContext::WebContext(WebContext&&) noexcept = default;
WebContext& WebContext::operator=(WebContext&&) noexcept = default;
WebContext::~WebContext() = default;

// Makes the context on the first call and returns the same one afterwards. The caller gets a
// borrowed pointer; the reference stays in made. Both directories are fixed at that first call.
WebKitWebContext* NativeWebContext::context() {
    expect_main_thread();
    if (!made) {
        const auto website_data = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
            "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
        made = GRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(website_data.get()));
    }
    return made.get();
}

// Only stores the two directories; no WebKit object exists until context() is first called.
WebContext WebContext::create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir) {
    return WebContext(std::make_unique<NativeWebContext>(NativeWebContext{data_dir, cache_dir, {}}));
}

void WebContext::serve_scheme(const std::string& scheme, SchemeServer server) {
    expect_main_thread();
    WebKitWebContext* context = m_native->context();
    // The server moves to the heap and belongs to WebKit from here on, so it outlives this call
    // and is destroyed when the registration goes.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, release_to_glib(std::move(server)),
                                           destroy_notify<SchemeServer>);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

// Guesses from the name alone, with no data passed, so the file is neither opened nor required to
// exist. A type with no known MIME name falls back to plain bytes.
std::string media_type_of(const std::filesystem::path& path) {
    const GText content_type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
    const GText mime(g_content_type_get_mime_type(content_type.get()));
    return mime ? mime.get() : "application/octet-stream";
}

void name_process(const std::string& program_name, const std::string& application_name) {
    expect_main_thread();
    g_set_prgname(program_name.c_str());
    g_set_application_name(application_name.c_str());
}

// GTK removes the arguments it understands from argc and argv. False means it could not start, for
// example without a display; the settings below exist only after it has.
bool init_toolkit(int& argc, char**& argv) {
    expect_main_thread();
    if (gtk_init_check(&argc, &argv) == FALSE) return false;
    // Every screen is dark: the toolkit's own pop-ups (a select's list, the file chooser) and the
    // pages' native controls follow, instead of flashing the desktop's light theme.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    return true;
}

void run_main_loop() {
    expect_main_thread();
    gtk_main();
}

// Makes the innermost running gtk_main return, so it belongs inside run_main_loop, from a
// callback.
void quit_main_loop() {
    expect_main_thread();
    gtk_main_quit();
}

// Everything but letters, digits and "-._~" is escaped, byte by byte for UTF-8: "a b/ü" gives
// "a%20b%2F%C3%BC".
std::string escape_uri_component(const std::string& text) {
    const GText escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
    return escaped.get();
}

}  // namespace orv::platform
