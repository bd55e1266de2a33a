#include "download/part_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace orv::download {

namespace {
std::error_code last_error() {
    return {errno, std::generic_category()};
}
}  // namespace

PartFile::PartFile(const std::filesystem::path& path, OpenMode mode, std::error_code& error) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::append ? O_APPEND : O_TRUNC);
    m_fd = ::open(path.c_str(), flags, 0644);
    error = m_fd < 0 ? last_error() : std::error_code();
}

PartFile::~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
}

PartFile::PartFile(PartFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

std::error_code PartFile::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return {};
}

std::error_code PartFile::sync_and_close() {
    if (::fsync(m_fd) != 0) return last_error();
    if (::close(std::exchange(m_fd, -1)) != 0) return last_error();
    return {};
}

}  // namespace orv::download
