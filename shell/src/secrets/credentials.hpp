#pragma once

#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/secret_service.hpp"
#include "store/shell_store.hpp"

namespace orv::secrets {

// The keyring, with the deletions it refused kept in the shell's database. A
// token that outlived a sign-out must never sign anyone back in: until its
// deletion is done it reads as absent, and the deletion is tried again each
// time the keyring answers. Called from one thread at a time.
class Credentials {
  public:
    Credentials(platform::SecretStore keyring, store::ShellStore& store);

    Result<std::optional<std::string>> get(const std::string& key);
    Status set(const std::string& key, const std::string& value);
    // Fails when the keyring did not delete; the deletion is then remembered.
    Status remove(const std::string& key);
    // Tries every deletion still owed; each that succeeds is forgotten.
    void finish_pending();

  private:
    [[nodiscard]] bool pending(const std::string& key);

    platform::SecretStore m_keyring;
    store::ShellStore& m_store;
};

}  // namespace orv::secrets
