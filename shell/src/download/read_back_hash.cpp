/*
 * Computes a SHA-256 from the file itself through a descriptor of its own, apart from the
 * writer's. Both follow and finish go through read_until, which moves one shared position forward,
 * so each byte is hashed once and in order; finish comes last.
 */
#include "download/read_back_hash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace orv::download {

namespace {

constexpr off_t read_size = 256L * 1024L;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

ReadBackHash::ReadBackHash(const std::filesystem::path& path, std::error_code& error)
    : m_buffer(static_cast<std::size_t>(read_size)) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    error = m_fd < 0 ? last_error() : std::error_code{};
}

ReadBackHash::~ReadBackHash() {
    if (m_fd >= 0) ::close(m_fd);
}

std::error_code ReadBackHash::follow(off_t written) {
    // Rounds down to whole reads counted from m_read: with 0 read and 600 KiB written the end is
    // 512 KiB, and the last 88 KiB wait for a later call.
    return read_until(written - (written - m_read) % read_size);
}

std::error_code ReadBackHash::finish(std::string& hex) {
    // No real file reaches this end, so the reading stops at the end of the file.
    if (auto error = read_until(std::numeric_limits<off_t>::max())) return error;
    hex = m_hash.finish_hex();
    return {};
}

// Stops early at the end of the file: what is not there cannot be hashed, and
// the digest then simply differs from the published one.
std::error_code ReadBackHash::read_until(off_t end) {
    while (m_read < end) {
        const auto wanted = static_cast<std::size_t>(std::min(read_size, end - m_read));
        const ssize_t got = ::pread(m_fd, m_buffer.data(), wanted, m_read);
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (got == 0) return {};
        m_hash.update({reinterpret_cast<const std::uint8_t*>(m_buffer.data()), static_cast<std::size_t>(got)});
        // A short read moves on by what came, and the next one asks for the rest.
        m_read += got;
    }
    return {};
}

}  // namespace orv::download
