#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/sha256.hpp"

namespace orv::download {

// Hashes a file from its first byte by reading it back, in 256 KiB reads, as
// its writer goes: the digest is of what the file holds, not of what was handed
// to write(), yet the reading happens while the rest of the body is still on
// the network instead of after it. Failures are error codes so each caller
// words them its own way.
class ReadBackHash {
  public:
    ReadBackHash(const std::filesystem::path& path, std::error_code& error);
    ~ReadBackHash();
    ReadBackHash(const ReadBackHash&) = delete;
    ReadBackHash& operator=(const ReadBackHash&) = delete;

    // Reads back every whole 256 KiB read that the file's first `written`
    // bytes hold and has not read yet.
    std::error_code follow(off_t written);
    // Reads back the rest of the file as it is now, to its end, and gives the
    // SHA-256 of all of it as 64 lowercase hexadecimal digits.
    std::error_code finish(std::string& hex);

  private:
    std::error_code read_until(off_t end);

    int m_fd = -1;
    off_t m_read = 0;
    std::vector<char> m_buffer;
    platform::Sha256 m_hash;
};

}  // namespace orv::download
