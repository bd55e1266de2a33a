#include "download/part_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace orv::download {

namespace {

// Written bytes are sent on their way to the disk in steps of this size while
// the body still arrives, so that the final sync waits only for the last step.
constexpr off_t write_back_step = 256L * 1024L;

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

PartFile::PartFile(const std::filesystem::path& path, OpenMode mode, std::error_code& error) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::append ? O_APPEND : O_TRUNC);
    m_fd = ::open(path.c_str(), flags, 0644);
    if (m_fd < 0) {
        error = last_error();
        return;
    }
    error = {};
    if (mode == OpenMode::append) m_written = m_handed_off = std::max<off_t>(0, ::lseek(m_fd, 0, SEEK_END));
}

PartFile::~PartFile() {
    if (m_fd >= 0) ::close(m_fd);
}

PartFile::PartFile(PartFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_written(other.m_written), m_handed_off(other.m_handed_off) {}

std::error_code PartFile::write(std::span<const char> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
        start_writing_back(static_cast<size_t>(written));
    }
    return {};
}

// Only a head start: the sync at the end still decides, so a failure here
// has nothing to report.
void PartFile::start_writing_back(std::size_t written) {
    m_written += static_cast<off_t>(written);
    if (m_written - m_handed_off < write_back_step) return;
    ::sync_file_range(m_fd, m_handed_off, m_written - m_handed_off, SYNC_FILE_RANGE_WRITE);
    m_handed_off = m_written;
}

std::error_code PartFile::sync_and_close() {
    if (::fsync(m_fd) != 0) return last_error();
    if (::close(std::exchange(m_fd, -1)) != 0) return last_error();
    return {};
}

}  // namespace orv::download
