#pragma once

#include <string_view>

namespace orv::platform {

// Whether `signature` (128 hexadecimal digits) is an Ed25519 signature of
// `message` by the key whose raw public half is `public_key` (64 hexadecimal
// digits), checked through OpenSSL's EVP interface. Malformed hex is no
// signature. Any thread.
bool ed25519_signed_by(std::string_view message, std::string_view signature, std::string_view public_key);

}  // namespace orv::platform
