/*
 * Decides which file an asset address means and which bytes a Range header asks for. An address is
 * stripped of its prefix and query, decoded, and resolved to a real path, which must be a regular
 * file below one of the roots. Range parsing is separate and works on the header text and a size
 * alone.
 */
#include "schemes/asset_scope.hpp"

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace orv::schemes {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool has_dot_dot(const fs::path& path) {
    for (const auto& part : path) {
        if (part == "..") return true;
    }
    return false;
}

// Compares whole path components, not characters, so /data/app2 is not under /data/app. A path
// counts as under itself; resolve_asset rules that case out on its own.
bool is_under(const fs::path& candidate, const fs::path& root) {
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c) {
        if (r->empty()) continue;  // a trailing separator in the root
        if (c == candidate.end() || *c != *r) return false;
    }
    return true;
}

// The whole text must be digits: "12x", "+5", an empty text and a number too big for 64 bits all
// give no value.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// Decodes once, so "%2541" becomes "%41" and not "A". A cut-off or non-hex escape fails the whole
// text.
std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

std::variant<fs::path, AssetRefusal> resolve_asset(std::string_view uri, const std::vector<fs::path>& roots) {
    if (!uri.starts_with(asset_prefix)) return AssetRefusal::outside_scope;
    std::string_view encoded = uri.substr(asset_prefix.size());
    // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name.
    encoded = encoded.substr(0, encoded.find_first_of("?#"));
    const auto decoded = percent_decode(encoded);
    // File system calls take C strings and would stop at a NUL, opening another path than the one
    // checked.
    if (!decoded || decoded->find('\0') != std::string::npos) return AssetRefusal::outside_scope;
    const fs::path requested = decoded->starts_with('/') ? fs::path(*decoded) : fs::path("/" + *decoded);
    if (has_dot_dot(requested)) return AssetRefusal::outside_scope;

    std::error_code error;
    // Follows symbolic links, so a link inside a root is judged by where it leads. It needs the
    // path to exist, so a missing file is not_found even outside the roots.
    const fs::path real = fs::canonical(requested, error);
    if (error) return AssetRefusal::not_found;
    for (const auto& root : roots) {
        // Roots are resolved too, or one reached through a link would never match. A root that
        // cannot be resolved is passed over.
        const fs::path real_root = fs::canonical(root, error);
        if (!error && is_under(real, real_root) && real != real_root) {
            if (!fs::is_regular_file(real, error)) return AssetRefusal::not_found;
            return real;
        }
    }
    return AssetRefusal::outside_scope;
}

// No value means the header is to be ignored (another unit, several ranges, bad numbers);
// Unsatisfiable means it is well formed but matches no byte. For 1000 bytes, "bytes=900-5000"
// gives 900 to 999 and "bytes=1000-" is unsatisfiable.
std::optional<std::variant<ByteRange, Unsatisfiable>> parse_range(std::string_view header, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) return std::nullopt;
    const std::string_view range_text = header.substr(unit.size());
    if (range_text.find(',') != std::string_view::npos) return std::nullopt;
    const auto dash = range_text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view first_text = range_text.substr(0, dash);
    const std::string_view last_text = range_text.substr(dash + 1);

    if (first_text.empty()) {
        // "bytes=-n": the last n bytes.
        const auto suffix = parse_number(last_text);
        if (!suffix) return std::nullopt;
        if (*suffix == 0 || size == 0) return Unsatisfiable{};
        // A suffix longer than the file means all of it, and the subtraction cannot wrap:
        // "bytes=-200" of 1000 gives 800 to 999.
        const std::uint64_t length = std::min(*suffix, size);
        return ByteRange{size - length, size - 1};
    }
    const auto first = parse_number(first_text);
    if (!first) return std::nullopt;
    // An empty file would wrap size - 1 round; with 0 here, the check against size below turns it
    // into Unsatisfiable.
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto given = parse_number(last_text);
        if (!given || *given < *first) return std::nullopt;
        last = std::min(*given, last);
    }
    if (*first >= size) return Unsatisfiable{};
    return ByteRange{*first, last};
}

}  // namespace orv::schemes
