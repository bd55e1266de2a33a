/*
 * Runs check_for_update and install_update against a local HttpPeer, with a launcher that only
 * records what it was asked to start. The check tests serve a manifest, good or broken, and read
 * the UpdateCheck that comes back. The install tests skip the manifest and pass a PublishedBuild
 * directly, then look at the outcome or its message, the files left in the updates folder and the
 * launcher's list. Failure messages are compared as text, so a change of wording in the updater
 * has to be made here too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/identity.hpp"
#include "http_peer.hpp"
#include "platform/sha256.hpp"
#include "store/tests/temp_dir.hpp"
#include "update/tests/release_signer.hpp"
#include "update/updater.hpp"

namespace orv::update {
namespace {

namespace fs = std::filesystem;
using testing::HttpPeer;
using testing::PeerRoute;
using testing::TempDir;
using testing::write_file;

std::string sha256_of(const std::string& bytes) {
    return platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Stands in for the administrator prompt and the package installer.
class RecordingLauncher final : public InstallerLauncher {
  public:
    [[nodiscard]] bool can_start(const std::string& extension) const override { return extension == "deb"; }
    Status start(const fs::path& installer) override {
        started.push_back(installer);
        return answer;
    }
    std::vector<fs::path> started;
    // A default Status counts as success, so a test sets this only when it wants the start to
    // fail.
    Status answer;
};

// One key pair serves all tests here, because a manifest must be checked with the public half of
// the key that signed it.
const testing::ReleaseSigner release;

// Replaces the defaults of ten seconds and ten minutes, so a stalled answer ends after about a
// third of a second.
const UpdateLimits short_limits{.manifest = std::chrono::milliseconds(300),
                                .installer = std::chrono::milliseconds(300)};

class UpdateCheckTest : public ::testing::Test {
  protected:
    HttpPeer peer;
    std::string manifest_url() const { return peer.url("/downloads/latest-linux.json"); }
    void serve_manifest(PeerRoute route) { peer.route("/downloads/latest-linux.json", std::move(route)); }
};

TEST_F(UpdateCheckTest, OffersThePublishedBuildAgainstTheRunningVersion) {
    // The checksum only has to be present: a check never downloads the build, so "ab" will do.
    const Json manifest = {
        {"version", "0.2.0"}, {"notes", nullptr}, {"path", "/downloads/o.deb"}, {"sha256", "ab"}, {"bytes", 9}};
    serve_manifest({.body = release.signed_manifest(manifest).dump(), .content_type = "application/json"});

    // The two extra slashes must not reach the request; the recorded path at the end of the test
    // shows whether they did.
    const auto check = check_for_update(peer.base_url() + "//", release.public_key());

    EXPECT_EQ(check.running, orv::identity::version);
    ASSERT_TRUE(check.build.has_value()) << check.unavailable.value_or("");
    // The manifest holds only a path, which has to come back joined to the site's address.
    EXPECT_EQ(check.build->url, peer.url("/downloads/o.deb"));
    EXPECT_EQ(check.unavailable, std::nullopt);
    EXPECT_EQ(peer.requests().at(0).path, "/downloads/latest-linux.json");
}

struct UnavailableCase {
    const char* name;
    PeerRoute route;
    const char* after_address;  // what follows "{address}: "
};

// UpdateCheckTest is already a gtest Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class UnavailableTest : public UpdateCheckTest, public ::testing::WithParamInterface<UnavailableCase> {};

TEST_P(UnavailableTest, AnswersWithoutABuildAndSaysWhy) {
    serve_manifest(GetParam().route);

    const auto check = check_for_update(peer.base_url(), release.public_key(), short_limits);

    EXPECT_EQ(check.build, std::nullopt);
    ASSERT_TRUE(check.unavailable.has_value());
    // Compares only the start, because the rest may hold detail from the parser or the network.
    // Where after_address is empty, the address prefix is all that is required.
    EXPECT_TRUE(check.unavailable->starts_with(manifest_url() + ": " + GetParam().after_address)) << *check.unavailable;
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, UnavailableTest,
    ::testing::Values(
        UnavailableCase{
            "CaptivePortal", {.body = "<html>Sign in</html>", .content_type = "text/html"}, "the answer is not JSON"},
        UnavailableCase{"MissingField", {.body = R"({"version":"0.2.0","sha256":"ab"})"}, "missing field `path`"},
        UnavailableCase{"EmptyField",
                        {.body = R"({"version":"","path":"a.deb","sha256":"ab"})"},
                        "the manifest is missing a field"},
        UnavailableCase{"Unsigned",
                        {.body = R"({"version":"0.2.0","path":"a.deb","sha256":"ab"})"},
                        "the manifest is not signed, so nothing it names is installed"},
        UnavailableCase{"NotFound", {.status = 404}, "the site answered 404 Not Found"},
        UnavailableCase{"StallsPastTheLimit", {.body = "{}", .stall_after = 1}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateCheck, AnUnreachableSiteIsUnavailableNotAnError) {
    std::string base;
    {
        // The peer lives only inside this block, so the address is well formed but no longer
        // served when the check uses it.
        HttpPeer closed;
        base = closed.base_url();
    }
    const auto check = check_for_update(base, release.public_key(), short_limits);
    ASSERT_TRUE(check.unavailable.has_value());
    EXPECT_TRUE(check.unavailable->starts_with(base + "/downloads/latest-linux.json: ")) << *check.unavailable;
}

class InstallTest : public ::testing::Test {
  protected:
    TempDir data;
    HttpPeer peer;
    RecordingLauncher launcher;
    std::string installer = "installer bytes, version 0.2.0";
    fs::path updates() const { return data.path() / "updates"; }

    // The checksum is that of `installer` whatever bytes are served. Passing other bytes therefore
    // gives a build that downloads normally but does not match what was published.
    PublishedBuild build_at(const std::string& path, const std::string& bytes) {
        peer.route(path, {.body = bytes});
        return {.version = "0.2.0", .url = peer.url(path), .sha256 = sha256_of(installer)};
    }
    // Plays the leftover of an earlier update, so a test can see that the folder was emptied.
    void leave_stale_file() {
        fs::create_directories(updates());
        write_file(updates() / "orvane_0.1.9.deb", "old");
    }
    std::vector<std::string> files_in_updates() const {
        std::vector<std::string> names;
        // The iterator promises no order, which does not matter while the tests expect one file or
        // none. A test expecting more would have to sort the names.
        for (const auto& entry : fs::directory_iterator(updates())) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(InstallTest, VerifiesThenStartsTheInstallerAndKeepsIt) {
    leave_stale_file();
    const auto build = build_at("/downloads/orvane_0.2.0.deb", installer);

    auto outcome = install_update(data.path(), build, launcher);

    ASSERT_TRUE(outcome.ok()) << outcome.error().message;
    const fs::path path = updates() / "orvane_0.2.0.deb";
    EXPECT_EQ(outcome->kind, "installer");
    EXPECT_EQ(outcome->filename, "orvane_0.2.0.deb");
    EXPECT_EQ(outcome->path, path.string());
    EXPECT_EQ(launcher.started, std::vector<fs::path>{path});
    // A single entry shows two things: the stale file is gone, and the ".part" file was moved to
    // its final name, not copied.
    EXPECT_EQ(files_in_updates(), std::vector<std::string>{"orvane_0.2.0.deb"});
}

struct RefusedNameCase {
    const char* name;
    const char* path;
    const char* error_start;
};

class RefusedNameTest : public InstallTest, public ::testing::WithParamInterface<RefusedNameCase> {};

TEST_P(RefusedNameTest, IsRefusedAfterEmptyingTheFolderAndBeforeAnyDownload) {
    leave_stale_file();
    // No route is set up for this address, because the refusal must come before any request is
    // made.
    PublishedBuild build{.version = "0.2.0", .url = peer.base_url() + GetParam().path, .sha256 = sha256_of(installer)};

    auto outcome = install_update(data.path(), build, launcher);

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, GetParam().error_start);
    // The stale file must be gone although the install was refused, so emptying the folder has to
    // come before the name check.
    EXPECT_TRUE(files_in_updates().empty());
    EXPECT_TRUE(peer.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusedNameCase{"Backslash", "/downloads/..\\..\\x.deb",
                                      "the manifest names a file this app will not write: ..\\..\\x.deb"},
                      RefusedNameCase{"LeadingDot", "/downloads/.profile",
                                      "the manifest names a file this app will not write: .profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, NoNameIsRefusedWithTheAddress) {
    // Nothing follows the final slash, so there is no name to write to.
    PublishedBuild build{.version = "0.2.0", .url = peer.url("/downloads/"), .sha256 = sha256_of(installer)};
    auto outcome = install_update(data.path(), build, launcher);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "the manifest names no file: " + build.url);
}

TEST_F(InstallTest, ABuildThatDiffersInOneByteIsDeletedAndNeverStarted) {
    leave_stale_file();
    std::string tampered = installer;
    // Turns "installer" into "insXaller". The length stays the same, so only the checksum can tell
    // the two apart.
    tampered[3] = 'X';
    const auto build = build_at("/downloads/orvane_0.2.0.deb", tampered);

    auto outcome = install_update(data.path(), build, launcher);

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "the build that arrived is not the build that was published (expected " +
                                           sha256_of(installer) + ", got " + sha256_of(tampered) +
                                           "). Nothing was installed.");
    // Neither the rejected ".part" file nor the stale one may remain.
    EXPECT_TRUE(files_in_updates().empty());
    EXPECT_TRUE(launcher.started.empty());
}

TEST_F(InstallTest, ARefusedPromptNamesTheVerifiedFile) {
    // Makes the launcher fail after the download has been verified. The message then gives the
    // file's path, so the file has to stay on disk.
    launcher.answer = fail("the administrator prompt was dismissed or refused");
    const auto build = build_at("/downloads/orvane_0.2.0.deb", installer);

    auto outcome = install_update(data.path(), build, launcher);

    ASSERT_FALSE(outcome.ok());
    const fs::path path = updates() / "orvane_0.2.0.deb";
    EXPECT_EQ(outcome.error().message, "the build is downloaded and verified at " + path.string() +
                                           ", but could not be started: the administrator prompt was dismissed "
                                           "or refused");
    EXPECT_TRUE(fs::exists(path));
}

struct ExtensionCase {
    const char* file;
    bool started;
    const char* extension;
};

class ExtensionTest : public InstallTest, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionTest, OnlyAKnownInstallerKindIsStartedWhateverItsCase) {
    // The file keeps its own spelling while the extension is compared in lower case:
    // Orvane_0.2.0.DEB is saved under that name and started as "deb".
    const auto build = build_at(std::string("/downloads/") + GetParam().file, installer);

    auto outcome = install_update(data.path(), build, launcher);

    const fs::path path = updates() / GetParam().file;
    // Holds for every case, because the kind is looked at only after the build is verified and
    // moved into place.
    EXPECT_TRUE(fs::exists(path));
    if (GetParam().started) {
        ASSERT_TRUE(outcome.ok()) << outcome.error().message;
        EXPECT_EQ(launcher.started, std::vector<fs::path>{path});
        // The rest of the test is for kinds the launcher turns down.
        return;
    }
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().message, "the build is downloaded and verified at " + path.string() +
                                           ", but could not be started: there is nothing this app knows how to "
                                           "do with a ." +
                                           GetParam().extension + " file");
    EXPECT_TRUE(launcher.started.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExtensionTest,
                         ::testing::Values(ExtensionCase{"Orvane_0.2.0.DEB", true, "deb"},
                                           ExtensionCase{"Orvane-0.2.0.EXE", false, "exe"},
                                           ExtensionCase{"orvane-0.2.0.rpm", false, "rpm"}));

struct FetchFailureCase {
    const char* name;
    PeerRoute route;
    const char* after_address;
};

class FetchFailureTest : public InstallTest, public ::testing::WithParamInterface<FetchFailureCase> {};

TEST_P(FetchFailureTest, NamesTheAddressAndStartsNothing) {
    peer.route("/downloads/o.deb", GetParam().route);
    PublishedBuild build{.version = "0.2.0", .url = peer.url("/downloads/o.deb"), .sha256 = sha256_of(installer)};

    auto outcome = install_update(data.path(), build, launcher, short_limits);

    ASSERT_FALSE(outcome.ok());
    // The address must lead the message in every case; only the 404 case also fixes the words
    // after it.
    EXPECT_TRUE(outcome.error().message.starts_with(build.url + ": " + GetParam().after_address))
        << outcome.error().message;
    EXPECT_TRUE(launcher.started.empty());
}

// The cases fail at different points: NotFound is refused on its status, while the other two get a
// success status and must fail during the transfer.
INSTANTIATE_TEST_SUITE_P(
    Installers, FetchFailureTest,
    ::testing::Values(FetchFailureCase{"NotFound", {.status = 404}, "the site answered 404 Not Found"},
                      FetchFailureCase{"StallsPastTheLimit", {.body = "abc", .stall_after = 1}, ""},
                      FetchFailureCase{"Dropped", {.body = "abcdef", .drop_after = 2}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::update
