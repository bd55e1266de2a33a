#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <system_error>

namespace orv::download {

enum class OpenMode { append, truncate };

// The file a transfer streams into. Closed without syncing if dropped early:
// a partial file only has to hold what it holds for a later resume. Failures
// are error codes so each caller words them its own way.
class PartFile {
  public:
    PartFile(const std::filesystem::path& path, OpenMode mode, std::error_code& error);
    ~PartFile();
    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) = delete;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    std::error_code write(std::span<const char> bytes);
    // Forces the bytes to the disk before they are checked and renamed into place.
    std::error_code sync_and_close();

  private:
    void start_writing_back(std::size_t written);

    int m_fd = -1;
    off_t m_written = 0;     // where the file ends
    off_t m_handed_off = 0;  // where the bytes already sent on their way to the disk end
};

}  // namespace orv::download
