#pragma once

#include <string>
#include <string_view>

namespace orv::store {

// Makes an identifier safe as part of a file name: ASCII letters, digits, "-"
// and "_" stay; every other character, a multi-byte one included, becomes one
// "-". No identifier can therefore name a path outside the blob folder.
std::string safe_segment(std::string_view id);

// "{item}-{version}-{artifact}", each part through the segment rule.
std::string blob_stem(std::string_view item_id, std::string_view version_id, std::string_view artifact_id);

}  // namespace orv::store
