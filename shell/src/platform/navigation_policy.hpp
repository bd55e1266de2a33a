#pragma once

#include <string_view>

namespace orv::platform {

// Whether an address lies at an origin (scheme, host and port, no path). Any thread.
bool is_at_origin(std::string_view uri, std::string_view origin);

}  // namespace orv::platform
