#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "core/result.hpp"

namespace orv::platform {

// Incremental SHA-256 (FIPS 180-4) over OpenSSL's EVP interface. One object
// per thread; the free functions are safe from any thread.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // 64 lowercase hexadecimal digits, most significant nibble first.
    std::string finish_hex();

  private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

std::string sha256_hex(std::span<const std::uint8_t> bytes);

// Hashes what is on disk in 256 KiB reads, so what is verified is what is
// stored. A read failure answers "file system error: {error}".
Result<std::string> sha256_file_hex(const std::filesystem::path& path);

}  // namespace orv::platform
