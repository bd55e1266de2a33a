#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace orv::platform {

// Whether an address lies at an origin (scheme, host and port, no path).
bool is_at_origin(std::string_view uri, std::string_view origin);

// Keeps the view on the origin of the page it was made for: its top frame
// never shows another origin, a frame loads only from that origin or an
// embedded player's, and nothing opens a window.
void keep_on_origin_of(WebKitWebView* view, std::string_view start_page);

}  // namespace orv::platform
