/*
 * Produces a VerifiedPartial only when a file's digest equals the expected text, which is what
 * gives a caller access to move_to. check hashes the file and passes the result to compare, where
 * the match is decided, a differing file is removed and the object is built.
 */
#include "download/verified_partial.hpp"

#include <utility>

#include "platform/sha256.hpp"

namespace orv::download {

namespace fs = std::filesystem;

VerifiedPartial::VerifiedPartial(fs::path path, std::string digest)
    : m_path(std::move(path)), m_digest(std::move(digest)) {}

Result<VerifiedPartial> VerifiedPartial::check(const fs::path& partial, const std::string& expected_sha256,
                                               const MismatchSentence& mismatch) {
    auto actual = platform::sha256_file_hex(partial);
    if (!actual) return actual.error();
    return compare(partial, std::move(*actual), expected_sha256, mismatch);
}

Result<VerifiedPartial> VerifiedPartial::compare(const fs::path& partial, std::string actual_sha256,
                                                 const std::string& expected_sha256, const MismatchSentence& mismatch) {
    if (actual_sha256 != expected_sha256) {
        std::error_code ignored;
        // The error_code overload keeps a failed delete from throwing, so the caller still gets
        // the mismatch sentence.
        fs::remove(partial, ignored);
        return fail(mismatch(expected_sha256, actual_sha256));
    }
    return VerifiedPartial(partial, std::move(actual_sha256));
}

std::error_code VerifiedPartial::move_to(const fs::path& destination) const {
    std::error_code error;
    fs::rename(m_path, destination, error);
    return error;
}

}  // namespace orv::download
