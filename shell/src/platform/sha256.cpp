/*
 * Computes SHA-256 digests as lowercase hex, for memory or for a file. Both free functions drive
 * one Sha256 object: the constructor starts the digest, update feeds it bytes, and finish_hex
 * closes it. The OpenSSL context sits behind Context, which frees it even when the constructor
 * throws.
 */
#include "platform/sha256.hpp"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace orv::platform {

struct Sha256::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : m_context(std::make_unique<Context>()) {
    // Failing here means the process is out of memory or OpenSSL is broken:
    // a program fault, not a command failure.
    if (m_context->ctx == nullptr || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha-256 is unavailable");
    }
}

Sha256::~Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(m_context->ctx, bytes.data(), bytes.size());
}

// Finalises the context, and nothing here starts it again, so an object gives one digest and takes
// no update afterwards. Each byte becomes two digits, high nibble first: 0xba gives 'b' then 'a'.
std::string Sha256::finish_hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx, digest.data(), &length);
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0f]);
    }
    return hex;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish_hex();
}

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return fail("file system error: could not open " + path.string() + ": " + std::strerror(errno));
    Sha256 hasher;
    std::vector<char> buffer(262144);
    while (file) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = file.gcount();
        // The last read usually comes up short and sets the fail bit, yet gcount still reports its
        // bytes, so they are hashed before the loop ends.
        if (got > 0) hasher.update({reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<size_t>(got)});
    }
    // Reaching the end of the file also sets the fail bit, so only bad() tells a real read error
    // apart.
    if (file.bad()) return fail("file system error: could not read " + path.string() + ": " + std::strerror(errno));
    return hasher.finish_hex();
}

}  // namespace orv::platform
