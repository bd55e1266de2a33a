/*
 * Makes an Ed25519 key pair in memory for tests and signs update manifests with it. The public
 * half comes out as raw hex, the form check_for_update takes as its release key. The text to sign
 * is built by manifest_signed_text from the update code, then signed and stored as hex in the
 * manifest. A manifest and the key it is checked with must come from the same object, since each
 * one generates its own pair.
 */
#pragma once

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "update/manifest.hpp"

namespace orv::testing {

inline std::string to_hex(const unsigned char* bytes, std::size_t size) {
    static constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        // High half first, so each byte gives exactly two digits: 0x3f becomes "3f".
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0f];
    }
    return hex;
}

// A throw-away release key that signs manifests the way scripts/package does.
class ReleaseSigner {
  public:
    ReleaseSigner() : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}

    [[nodiscard]] std::string public_key() const {
        std::array<unsigned char, 32> raw{};
        std::size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(m_key.get(), raw.data(), &size);
        return to_hex(raw.data(), size);
    }

    [[nodiscard]] std::string sign(std::string_view message) const {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::array<unsigned char, 64> signature{};
        std::size_t size = signature.size();
        // No digest is named because Ed25519 does its own hashing; the whole message then has to
        // go through one EVP_DigestSign call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context.get(), signature.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        return to_hex(signature.data(), size);
    }

    // The manifest with its signature field, over the fields as they stand.
    [[nodiscard]] Json signed_manifest(Json manifest) const {
        // Null or absent notes are passed on as nullopt, not as an empty string.
        const auto notes = manifest.contains("notes") && manifest["notes"].is_string()
                               ? std::optional<std::string>(manifest["notes"].get<std::string>())
                               : std::nullopt;
        manifest["signature"] =
            sign(update::manifest_signed_text(manifest.value("version", ""), notes, manifest.value("path", ""),
                                              manifest.value("sha256", ""), manifest.value("bytes", std::int64_t{0})));
        return manifest;
    }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

}  // namespace orv::testing
