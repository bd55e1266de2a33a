/*
 * Checks an Ed25519 signature over a message with OpenSSL, taking the key and signature as hex
 * text. Malformed hex, a failed OpenSSL setup and a wrong signature all give the same answer,
 * false, so callers cannot tell them apart.
 */
#include "platform/ed25519.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

namespace orv::platform {
namespace {

std::optional<std::vector<unsigned char>> from_hex(std::string_view hex, std::size_t bytes) {
    // The exact length is required, 64 digits for the key and 128 for the signature, which also
    // keeps the indexing below in bounds.
    if (hex.size() != bytes * 2) return std::nullopt;
    const auto nibble = [](char digit) -> int {
        if (digit >= '0' && digit <= '9') return digit - '0';
        // Upper-case digits are refused.
        if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
        return -1;
    };
    std::vector<unsigned char> out(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "a3" gives 10 * 16 + 3 = 163.
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return out;
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

bool ed25519_signed_by(std::string_view message, std::string_view signature, std::string_view public_key) {
    const auto key_bytes = from_hex(public_key, 32);
    const auto signature_bytes = from_hex(signature, 64);
    if (!key_bytes || !signature_bytes) return false;
    const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_bytes->data(), key_bytes->size()),
                  EVP_PKEY_free);
    const Context context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!key || !context) return false;
    // Ed25519 hashes the message itself, so no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // OpenSSL returns 1 only for a valid signature and may return a negative value on error, so
    // the result must be compared with 1, not tested as true.
    return EVP_DigestVerify(context.get(), signature_bytes->data(), signature_bytes->size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace orv::platform
