/*
 * Answers asset: requests with files from the allowed roots. Each request goes through
 * resolve_asset, which yields a real path or a refusal, then the file is opened and measured, and
 * a Range header picks between the whole file, a part of it and a 416 answer. The shared headers
 * go with every answer, errors included, so the UI origin can read those too.
 */
#include "schemes/asset_scheme.hpp"

#include <gio/gio.h>

#include <string>
#include <variant>

#include "platform/gobject.hpp"
#include "schemes/asset_scope.hpp"
#include "schemes/bounded_stream.hpp"
#include "schemes/scheme_response.hpp"
#include "schemes/ui_assets.hpp"

namespace fs = std::filesystem;

namespace orv::schemes {
namespace {

struct AssetScheme {
    std::vector<fs::path> roots;
};

// Guesses from the file name alone, as no content is passed in. A type with no MIME equivalent
// falls back to plain binary.
std::string mime_of(const fs::path& path) {
    const platform::GText content_type(g_content_type_guess(path.c_str(), nullptr, 0, nullptr));
    const platform::GText mime(g_content_type_get_mime_type(content_type.get()));
    return mime ? mime.get() : "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto* scheme = static_cast<AssetScheme*>(data);
    // Pages of the user interface read assets with fetch as well as with media
    // elements, so they are shared with the UI origin and nobody else.
    ResponseHeaders headers{{"Access-Control-Allow-Origin", std::string(ui_origin)},
                            {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"},
                            {"Accept-Ranges", "bytes"}};
    const auto resolved = resolve_asset(webkit_uri_scheme_request_get_uri(request), scheme->roots);
    if (const auto* refusal = std::get_if<AssetRefusal>(&resolved)) {
        if (*refusal == AssetRefusal::not_found) {
            finish_text(request, 404, "not found", headers);
        } else {
            // Also the answer for a URI that resolve_asset could not accept at all, such as one
            // with a broken percent escape.
            finish_text(request, 403, "outside the application's data folders", headers);
        }
        return;
    }
    const fs::path& path = std::get<fs::path>(resolved);

    const auto file = platform::GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    const auto stream = platform::GRef<GFileInputStream>::adopt(g_file_read(file.get(), nullptr, nullptr));
    std::error_code error;
    const auto size = static_cast<std::uint64_t>(fs::file_size(path, error));
    // The file can vanish or be unreadable even after it was resolved. The size is not used until
    // this check, because file_size returns a meaningless value on error.
    if (!stream || error) {
        finish_text(request, 404, "not found", headers);
        return;
    }

    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header =
        request_headers != nullptr ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    // No value means there is no header or one that parse_range does not handle, such as a list of
    // ranges. Both get the whole file with 200.
    const auto range = range_header != nullptr ? parse_range(range_header, size) : std::nullopt;
    const std::string mime = mime_of(path);

    if (!range) {
        finish_stream(request, 200, mime, G_INPUT_STREAM(stream.get()), static_cast<gint64>(size), headers);
    } else if (std::holds_alternative<Unsatisfiable>(*range)) {
        headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        finish_text(request, 416, "range not satisfiable", headers);
    } else {
        const auto& bytes = std::get<ByteRange>(*range);
        // Seeking sets the start and the bounded stream sets the end. For "bytes=200-299" of a
        // 1000-byte file, this seeks to 200, sends 100 bytes and reports "bytes 200-299/1000".
        if (!g_seekable_seek(G_SEEKABLE(stream.get()), static_cast<goffset>(bytes.first), G_SEEK_SET, nullptr,
                             nullptr)) {
            finish_text(request, 500, "could not read the file", headers);
        } else {
            headers.emplace_back("Content-Range", "bytes " + std::to_string(bytes.first) + "-" +
                                                      std::to_string(bytes.last) + "/" + std::to_string(size));
            const auto bounded = platform::GRef<GInputStream>::adopt(
                bounded_stream_new(G_INPUT_STREAM(stream.get()), static_cast<goffset>(bytes.length())));
            finish_stream(request, 206, mime, bounded.get(), static_cast<gint64>(bytes.length()), headers);
        }
    }
}

}  // namespace

// The context owns the heap copy of the roots and frees it through the notifier, so serve can use
// it for as long as the scheme is registered.
void register_asset_scheme(WebKitWebContext* context, std::vector<fs::path> roots) {
    webkit_web_context_register_uri_scheme(context, "asset", serve, new AssetScheme{std::move(roots)},
                                           [](gpointer data) { delete static_cast<AssetScheme*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "asset");
    // Lets pages of another origin request assets by CORS; the Access-Control-Allow-Origin header
    // in serve then decides which origin may read them.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "asset");
}

}  // namespace orv::schemes
