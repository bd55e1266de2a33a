#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/result.hpp"

namespace orv::upload {

// How often a hash reports how far it got: a page's progress bar moves every
// few milliseconds at the processor's speed, without a report per read.
inline constexpr std::uint64_t hash_report_bytes = 8ULL * 1024 * 1024;

// Hears the bytes hashed so far: 0 first, then every hash_report_bytes and at the end.
using HashProgress = std::function<void(std::uint64_t hashed)>;

// SHA-256 of a file the person picked, read from disk in large slices. The
// file must still be what was picked: `size` bytes when hashing starts and
// unchanged when it ends, or the digest would name other bytes than the ones
// that get uploaded. Errors name the file by its name alone, since they reach
// the page. Any thread.
Result<std::string> sha256_of_chosen_file(const std::filesystem::path& path, std::uint64_t size,
                                          const HashProgress& progress);

}  // namespace orv::upload
