#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <vector>

namespace orv::schemes {

// Serves files under the application-data roots at asset://localhost/...,
// answering byte ranges with 206 or 416 and refusing everything else.
void register_asset_scheme(WebKitWebContext* context, std::vector<std::filesystem::path> roots);

}  // namespace orv::schemes
