/*
 * Reads, writes and deletes keyring entries while the database lists the keys whose deletion is
 * still owed. Each operation that succeeds in both places also retries the owed deletions.
 */
#include "secrets/credentials.hpp"

#include <algorithm>
#include <utility>

namespace orv::secrets {

Credentials::Credentials(platform::SecretStore keyring, store::ShellStore& store)
    : m_keyring(std::move(keyring)), m_store(store) {}

bool Credentials::pending(const std::string& key) {
    const auto owed = m_store.pending_deletions();
    // A database that cannot say is no reason to hand out a token.
    return !owed || std::find(owed->begin(), owed->end(), key) != owed->end();
}

// An owed key gets one more deletion attempt; if it is still owed, the caller sees success with no
// value, not an error.
Result<std::optional<std::string>> Credentials::get(const std::string& key) {
    if (pending(key)) {
        finish_pending();
        if (pending(key)) return std::optional<std::string>();
    }
    auto value = m_keyring.get(key);
    if (value) finish_pending();
    return value;
}

Status Credentials::set(const std::string& key, const std::string& value) {
    auto stored = m_keyring.set(key, value);
    if (!stored) return stored;
    // A new value is not the one whose deletion was owed.
    if (auto forgotten = m_store.forget_pending_deletion(key); !forgotten) return forgotten;
    // Must follow the forgetting above, or it would delete the value just stored.
    finish_pending();
    return {};
}

Status Credentials::remove(const std::string& key) {
    auto removed = m_keyring.remove(key);
    if (!removed) {
        if (auto remembered = m_store.remember_pending_deletion(key); !remembered) {
            return fail(removed.error().message + " (and it could not be remembered: " + remembered.error().message +
                        ")");
        }
        // Remembering the key does not turn the failure into success.
        return removed;
    }
    if (auto forgotten = m_store.forget_pending_deletion(key); !forgotten) return forgotten;
    finish_pending();
    return {};
}

void Credentials::finish_pending() {
    const auto owed = m_store.pending_deletions();
    if (!owed) return;
    for (const auto& key : *owed) {
        // Stops at the first refusal and leaves the rest owed, so an unresponsive keyring is not
        // waited on once per key.
        if (!m_keyring.remove(key)) return;
        (void)m_store.forget_pending_deletion(key);
    }
}

}  // namespace orv::secrets
