#pragma once

#include <string>
#include <string_view>

namespace orv::store {

// Turns an identifier into a file-name part, one to one: ASCII letters,
// digits and "-" stay; every other byte, "_" and each byte of a multi-byte
// character included, becomes "_" and two lowercase hexadecimal digits. No
// identifier can name a path outside the blob folder, and no two identifiers
// share a part.
std::string file_segment(std::string_view id);

// "{item}__{version}__{artifact}", each part a file segment. A segment never
// holds "__", so the item's part ends exactly where its files' names say.
std::string blob_stem(std::string_view item_id, std::string_view version_id, std::string_view artifact_id);

// The start of every file name of one item, finished or not.
std::string item_file_prefix(std::string_view item_id);

// Whether `stem` is one that blob_stem can return: three file segments joined
// by "__". Names given before segments were escaped mostly are not.
bool is_blob_stem(std::string_view stem);

}  // namespace orv::store
