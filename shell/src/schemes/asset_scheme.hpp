#pragma once

#include <filesystem>
#include <vector>

#include "platform/uri_scheme.hpp"

namespace orv::schemes {

// Answers asset://localhost/... with files under the application-data roots,
// byte ranges with 206 or 416, and everything else with a refusal. Runs on
// the main thread (through platform::WebContext::serve_scheme).
platform::SchemeServer asset_server(std::vector<std::filesystem::path> roots);

}  // namespace orv::schemes
