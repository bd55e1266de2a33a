#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/secret_service.hpp"

namespace {

using namespace std::chrono_literals;
using orv::platform::SecretStore;

// Runs against the private keyring that with-keyring.sh starts.
TEST(SecretStore, RoundTripsReplacesAndDeletes) {
    const SecretStore store("com.orvanestudios.presenter.test", 5s);

    // A missing secret reads as success with an empty value, and removing one succeeds as well, so
    // callers need no check beforehand.
    const auto never_written = store.get("never-written");
    ASSERT_TRUE(never_written.ok()) << never_written.error().message;
    EXPECT_FALSE(never_written->has_value());
    EXPECT_TRUE(store.remove("never-written").ok());

    ASSERT_TRUE(store.set("session", "first").ok());
    // Writing the same key again must replace the value, and the two bytes at the end check that
    // non-ASCII UTF-8 comes back intact.
    ASSERT_TRUE(store.set("session", "second \xc3\xa9").ok());
    EXPECT_EQ(store.get("session")->value_or(""), "second \xc3\xa9");

    // Accounts are told apart exactly, not by prefix.
    EXPECT_FALSE(store.get("sessio")->has_value());

    ASSERT_TRUE(store.remove("session").ok());
    EXPECT_FALSE(store.get("session")->has_value());
}

// Both stores use the same key, so only the service name can keep the entries apart.
TEST(SecretStore, ServicesDoNotSeeEachOthersSecrets) {
    const SecretStore ours("com.orvanestudios.presenter.test", 5s);
    const SecretStore theirs("another.service", 5s);
    ASSERT_TRUE(theirs.set("token", "theirs").ok());
    EXPECT_FALSE(ours.get("token")->has_value());
    ASSERT_TRUE(theirs.remove("token").ok());
}

// Runs with no session bus at all: every call fails quickly and says why.
TEST(SecretStoreWithoutKeyring, EveryCallSaysTheStoreIsUnavailable) {
    const auto nowhere = std::filesystem::temp_directory_path() / "orv-no-such-bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.string()).c_str(), 1);
    const SecretStore store("com.orvanestudios.presenter.test", 5s);
    const auto read = store.get("key");
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().message.starts_with("credential store unavailable: ")) << read.error().message;
    const auto written = store.set("key", "value");
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().message.starts_with("credential store unavailable: ")) << written.error().message;
    // A deletion that did not happen says so first: the page tells the rep the token stayed.
    const auto removed = store.remove("key");
    ASSERT_FALSE(removed.ok());
    EXPECT_TRUE(removed.error().message.starts_with("could not delete credential: credential store unavailable: "))
        << removed.error().message;
}

}  // namespace
