#include "schemes/ui_assets.hpp"

#include <array>
#include <utility>

#include "core/embedded_players.hpp"

namespace orv::schemes {

std::string_view mime_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        // Module workers (pdf.js) are refused unless served as JavaScript.
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (const auto& [extension, type] : types) {
        // The dot is part of each suffix, so ".js" matches neither "a.mjs" nor "a.json" and the
        // table order does not matter. Matching is case-sensitive: "A.PNG" gets the fallback type.
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

namespace {

std::string players() {
    std::string listed;
    for (const auto origin : embedded_player_origins) {
        if (!listed.empty()) listed += ' ';
        listed += origin;
    }
    return listed;
}

}  // namespace

std::string content_security_policy(std::string_view library_server_origin) {
    const std::string server(library_server_origin);
    const std::string asset = "asset: asset://localhost";
    return "default-src 'self'; "
           "img-src 'self' " +
           asset + " data: blob: " + server + "; " + "media-src 'self' " + asset + " blob: https: " + server + "; " +
           "style-src 'self' 'unsafe-inline'; "
           // The upload hasher is compiled WebAssembly; script text is still never evaluated.
           "script-src 'self' 'wasm-unsafe-eval'; "
           // A frame is an embedded player or nothing: a page a deck links to could
           // otherwise draw on the Stage and post to the shell's handler.
           "frame-src " +
           players() +
           "; "
           "connect-src 'self' " +
           asset + " " + server;
}

std::string origin_of(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    const auto path_start = url.find_first_of("/?#", scheme_end + 3);
    return std::string(url.substr(0, path_start));
}

}  // namespace orv::schemes
