#pragma once

#include <string>
#include <string_view>

namespace orv::schemes {

inline constexpr std::string_view ui_scheme = "app";
inline constexpr std::string_view ui_origin = "app://ui";
inline constexpr std::string_view ui_start_page = "app://ui/index.html";

// The media type a UI file is served with, by its extension.
std::string_view mime_for(std::string_view path);

// The policy every UI page is served with; the library server is the one
// outside origin the pages may load images from and talk to.
std::string content_security_policy(std::string_view library_server_origin);

// The scheme, host and port of an address, without path or trailing slash.
std::string origin_of(std::string_view url);

}  // namespace orv::schemes
