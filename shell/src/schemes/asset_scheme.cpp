/*
 * Turns an asset request into a response that names a slice of a file, without reading the file
 * itself. resolve_asset decides whether the address may be served, parse_range then reads the
 * Range header against the file's size, and the outcome is the whole file with 200, a part with
 * 206, or a short text refusal. The roots live inside the returned server.
 */
#include "schemes/asset_scheme.hpp"

#include <string>
#include <system_error>
#include <variant>

#include "schemes/asset_scope.hpp"
#include "schemes/ui_assets.hpp"

namespace fs = std::filesystem;

namespace orv::schemes {
namespace {

platform::SchemeResponse serve(const std::vector<fs::path>& roots, const platform::SchemeRequest& request) {
    // Pages of the user interface read assets with fetch as well as with media
    // elements, so they are shared with the UI origin and nobody else.
    platform::SchemeResponse response{.status = 200,
                                      .mime = "text/plain; charset=utf-8",
                                      .headers = {{"Access-Control-Allow-Origin", std::string(ui_origin)},
                                                  {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"},
                                                  {"Accept-Ranges", "bytes"}},
                                      .body = std::string()};
    // Keeps the headers gathered so far, so the UI can read a refusal too. It is called only while
    // mime is still the plain text set above.
    const auto refuse = [&response](int status, std::string text) {
        response.status = status;
        response.body = std::move(text);
        return response;
    };
    const auto resolved = resolve_asset(request.uri, roots);
    if (const auto* refusal = std::get_if<AssetRefusal>(&resolved)) {
        return *refusal == AssetRefusal::not_found ? refuse(404, "not found")
                                                   : refuse(403, "outside the application's data folders");
    }
    const auto& path = std::get<fs::path>(resolved);
    std::error_code error;
    const auto size = static_cast<std::uint64_t>(fs::file_size(path, error));
    if (error) return refuse(404, "not found");

    // No value means there is no header or one parse_range passes over; both get the whole file.
    const auto range = request.range ? parse_range(*request.range, size) : std::nullopt;
    if (range && std::holds_alternative<Unsatisfiable>(*range)) {
        // A 416 tells the page the real size, so it can ask again within it.
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return refuse(416, "range not satisfiable");
    }
    response.mime = platform::media_type_of(path);
    if (!range) {
        response.body = platform::FileSlice{path, 0, size};
        return response;
    }
    const auto& bytes = std::get<ByteRange>(*range);
    response.status = 206;
    // Both ends are inclusive: bytes 200 to 499 of a 1000-byte file read "bytes 200-499/1000".
    response.headers.emplace_back("Content-Range", "bytes " + std::to_string(bytes.first) + "-" +
                                                       std::to_string(bytes.last) + "/" + std::to_string(size));
    response.body = platform::FileSlice{path, bytes.first, bytes.length()};
    return response;
}

}  // namespace

platform::SchemeServer asset_server(std::vector<fs::path> roots) {
    return [roots = std::move(roots)](const platform::SchemeRequest& request) { return serve(roots, request); };
}

}  // namespace orv::schemes
