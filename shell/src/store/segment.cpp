/*
 * Builds blob file names from identifiers and recognises names built that way. Escaping "_" inside
 * identifiers leaves "__" free to mark the joins, which both the item prefix and the stem check
 * depend on.
 */
#include "store/segment.hpp"

namespace orv::store {
namespace {

bool kept(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

constexpr std::string_view separator = "__";

}  // namespace

// "a_b" becomes "a_5fb", and an empty identifier gives an empty part.
std::string file_segment(std::string_view id) {
    static constexpr std::string_view hex = "0123456789abcdef";
    std::string out;
    out.reserve(id.size());
    for (const char ch : id) {
        // Made unsigned first, since a negative char would give a wrong index when shifted.
        const auto c = static_cast<unsigned char>(ch);
        if (kept(c)) {
            out.push_back(ch);
        } else {
            out.push_back('_');
            out.push_back(hex[c >> 4U]);
            out.push_back(hex[c & 0x0FU]);
        }
    }
    return out;
}

std::string blob_stem(std::string_view item_id, std::string_view version_id, std::string_view artifact_id) {
    return item_file_prefix(item_id) + file_segment(version_id) + std::string(separator) + file_segment(artifact_id);
}

std::string item_file_prefix(std::string_view item_id) {
    return file_segment(item_id) + std::string(separator);
}

bool is_blob_stem(std::string_view stem) {
    // An escape is "_" and two hexadecimal digits, never "_", so an "_" is
    // followed either by a second "_" (a separator) or by an escape's digits.
    const auto hex_digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // "a___5fx__f" reads as "a", a separator, the escape "_5f", "x", a separator and "f": two
    // separators, so true. Parts may be empty, but uppercase escapes such as "_5F" are refused
    // because file_segment writes lowercase.
    int separators = 0;
    for (std::size_t i = 0; i < stem.size();) {
        const auto c = static_cast<unsigned char>(stem[i]);
        if (kept(c)) {
            ++i;
        } else if (stem.substr(i).starts_with(separator)) {
            ++separators;
            i += separator.size();
        } else if (c == '_' && i + 2 < stem.size() && hex_digit(stem[i + 1]) && hex_digit(stem[i + 2])) {
            i += 3;
        } else {
            return false;
        }
    }
    return separators == 2;
}

}  // namespace orv::store
