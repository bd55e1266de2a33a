#include "schemes/ui_scheme.hpp"

#include "schemes/asset_scope.hpp"
#include "schemes/ui_assets.hpp"

namespace orv::schemes {
namespace {

constexpr std::string_view resource_root = "/com/orvanestudios/presenter/ui";

// The decoded path of an app:// address, or nothing when the host is not the
// UI's or the path does not decode.
std::optional<std::string> ui_path(std::string_view uri) {
    const std::string_view prefix = "app://ui";
    if (!uri.starts_with(prefix)) return std::nullopt;
    std::string_view rest = uri.substr(prefix.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.empty() || rest == "/") return std::string("/index.html");
    return percent_decode(rest);
}

}  // namespace

platform::SchemeServer ui_server(std::string content_security_policy) {
    return [policy = std::move(content_security_policy)](const platform::SchemeRequest& request) {
        platform::SchemeResponse response{.status = 200,
                                          .mime = "",
                                          .headers = {{"Content-Security-Policy", policy}},
                                          .body = std::string("not found")};
        const auto path = ui_path(request.uri);
        if (!path) {
            response.status = 404;
            response.mime = "text/plain; charset=utf-8";
            return response;
        }
        // Resource paths are looked up, never joined onto a folder, so ".." in a
        // request cannot reach anything but another compiled-in file.
        response.mime = std::string(mime_for(*path));
        response.body = platform::BundledFile{std::string(resource_root) + *path};
        return response;
    };
}

}  // namespace orv::schemes
