/*
 * Hashes a file the user picked and returns its SHA-256 in hex, or an error if the file changed
 * since it was chosen. The size is checked first, the file's state is compared before and after
 * reading, and last the path must still lead to the same file. Progress is reported on the calling
 * thread, from 0 up to the full size on success.
 */
#include "upload/chosen_file_hash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/sha256.hpp"

namespace orv::upload {
namespace {

// Large enough that a read costs nothing beside hashing it, small enough to stay in the cache.
constexpr std::size_t read_bytes = std::size_t{1024} * 1024;

class OpenFile {
  public:
    explicit OpenFile(const std::filesystem::path& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    [[nodiscard]] int fd() const { return m_fd; }

  private:
    int m_fd;
};

bool same_file_state(const struct stat& before, const struct stat& after) {
    return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

}  // namespace

Result<std::string> sha256_of_chosen_file(const std::filesystem::path& path, std::uint64_t size,
                                          const HashProgress& progress) {
    const std::string name = path.filename().string();
    const auto changed = [&name](std::string_view when) {
        return fail("the file " + name + " changed " + std::string(when) + "; choose it again");
    };
    const OpenFile file(path);
    if (file.fd() < 0) return fail("could not open " + name + ": " + std::strerror(errno));
    struct stat before {};
    if (::fstat(file.fd(), &before) != 0) return fail("could not read " + name + ": " + std::strerror(errno));
    if (static_cast<std::uint64_t>(before.st_size) != size) return changed("after it was chosen");
    ::posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);

    platform::Sha256 hasher;
    std::vector<std::uint8_t> buffer(read_bytes);
    std::uint64_t hashed = 0;
    std::uint64_t reported = 0;
    progress(0);
    while (true) {
        const auto got = ::read(file.fd(), buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("could not read " + name + ": " + std::strerror(errno));
        if (got == 0) break;
        hasher.update({buffer.data(), static_cast<std::size_t>(got)});
        hashed += static_cast<std::uint64_t>(got);
        // Stops on a growing file at once, instead of reading for as long as it grows.
        if (hashed > size) return changed("while it was hashed");
        if (hashed - reported >= hash_report_bytes) {
            progress(hashed);
            reported = hashed;
        }
    }
    struct stat after {};
    // A shrunken file leaves hashed short of size; the modification time can reveal an overwrite
    // of equal length.
    if (hashed != size || ::fstat(file.fd(), &after) != 0 || !same_file_state(before, after)) {
        return changed("while it was hashed");
    }
    struct stat on_disk {};
    // The open descriptor stays with the old file when another takes its path, so only a fresh
    // stat of the path shows the swap.
    if (::stat(path.c_str(), &on_disk) != 0 || on_disk.st_ino != before.st_ino || on_disk.st_dev != before.st_dev) {
        return fail("the file " + name + " was moved or removed while it was hashed; choose it again");
    }
    // Skipped when the last block was already reported, and for an empty file, where the first
    // call said 0.
    if (reported != hashed) progress(hashed);
    return hasher.finish_hex();
}

}  // namespace orv::upload
