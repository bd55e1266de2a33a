#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "core/result.hpp"

namespace orv::download {

// Words a digest that differs from the published one. Each caller's readers
// know their own sentence, so the caller supplies it.
using MismatchSentence = std::function<std::string(const std::string& expected, const std::string& actual)>;

// A partial file whose bytes on disk hash to the digest that was published.
// Only a verified partial can be moved into place, so nothing reaches a final
// name without being checked first.
class VerifiedPartial {
  public:
    // Hashes `partial` as it is on disk (the fetch has already synced it) and
    // compares the lowercase hex with `expected_sha256` as exact text. A file
    // that differs is deleted, failure ignored: it never reaches a final name
    // and no later resume builds on it. A read failure answers "file system
    // error: {error}" and leaves the file to the caller.
    static Result<VerifiedPartial> check(const std::filesystem::path& partial, const std::string& expected_sha256,
                                         const MismatchSentence& mismatch);
    // The same, for a partial whose digest was already read back from it as it
    // was written (ReadBackHash).
    static Result<VerifiedPartial> compare(const std::filesystem::path& partial, std::string actual_sha256,
                                           const std::string& expected_sha256, const MismatchSentence& mismatch);

    [[nodiscard]] const std::string& digest() const { return m_digest; }

    // Renames the partial to `destination` in the same folder, replacing a file
    // of that name in one step: a reader finds the old file or the whole new
    // one, never a part. On failure the partial stays where it was; the error
    // code lets each caller say what could not be put where.
    [[nodiscard]] std::error_code move_to(const std::filesystem::path& destination) const;

  private:
    VerifiedPartial(std::filesystem::path path, std::string digest);

    std::filesystem::path m_path;
    std::string m_digest;
};

}  // namespace orv::download
