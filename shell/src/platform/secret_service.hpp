#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace orv::platform {

// Text secrets in the Secret Service, one per (service, account). Every call
// is bounded: a locked keyring waiting on a prompt nobody answers, or a bus
// with no keyring behind it, fails with "credential store unavailable: ..."
// instead of hanging the calling thread. Safe from any thread, one call at a
// time per thread; the main thread never calls it, because it must never wait
// on the keyring.
class SecretStore {
  public:
    SecretStore(std::string service, std::chrono::milliseconds timeout);

    Result<std::optional<std::string>> get(const std::string& account) const;
    [[nodiscard]] Status set(const std::string& account, const std::string& value) const;
    // Deleting a secret that does not exist succeeds. A secret still there
    // afterwards, as a locked keyring leaves it, fails the call with "could not
    // delete credential: ...", as does every other failure.
    [[nodiscard]] Status remove(const std::string& account) const;

  private:
    std::string m_service;
    std::chrono::milliseconds m_timeout;
};

}  // namespace orv::platform
