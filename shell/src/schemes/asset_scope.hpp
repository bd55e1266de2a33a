#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::schemes {

inline constexpr std::string_view asset_prefix = "asset://localhost/";

// Decodes %XX escapes; a malformed escape gives nullopt.
std::optional<std::string> percent_decode(std::string_view text);

enum class AssetRefusal { outside_scope, not_found };

// Turns an asset address into a file under one of the roots, or says why
// not. The address carries a percent-encoded absolute path; after decoding,
// any ".." segment is refused outright and the canonical path (symlinks
// followed) must still lie under a canonical root.
std::variant<std::filesystem::path, AssetRefusal> resolve_asset(std::string_view uri,
                                                                const std::vector<std::filesystem::path>& roots);

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
};

struct Unsatisfiable {};

// A single "bytes=" range against a file of `size` bytes. No header, a
// malformed one or several ranges give nullopt: the whole file is served.
std::optional<std::variant<ByteRange, Unsatisfiable>> parse_range(std::string_view header, std::uint64_t size);

}  // namespace orv::schemes
