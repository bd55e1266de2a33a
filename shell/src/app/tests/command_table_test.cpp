#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/register_commands.hpp"
#include "bridge/command_table.hpp"
#include "bridge/events.hpp"
#include "bridge/window_access.hpp"
#include "download/transfer.hpp"
#include "platform/gtk_window.hpp"
#include "platform/web_context.hpp"
#include "stage/stage_window.hpp"
#include "store/blob_files.hpp"
#include "store/shell_store.hpp"
#include "update/updater.hpp"

namespace {

using orv::bridge::CommandKind;

class RegisterAllCommands : public ::testing::Test {
  protected:
    void SetUp() override { orv::app::register_all_commands(table, m_context); }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    orv::bridge::CommandTable table;

  private:
    static std::filesystem::path new_temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-app-XXXXXX").string();
        return ::mkdtemp(pattern.data());
    }

    std::filesystem::path m_dir = new_temp_dir();
    std::unique_ptr<orv::store::ShellStore> m_store = std::move(orv::store::ShellStore::open(m_dir).value());
    // No window is ever opened, so the web context is never made.
    orv::platform::WebContext m_web =
        orv::platform::WebContext::create(std::filesystem::temp_directory_path() / "orv-app-unused-web-data",
                                          std::filesystem::temp_directory_path() / "orv-app-unused-web-cache");
    orv::platform::WindowRegistry m_windows{m_web, {}};
    orv::bridge::EventHub m_events{m_windows};
    orv::ShellContext m_context{*m_store, m_events, m_windows, m_dir, m_dir, {}};
};

TEST_F(RegisterAllCommands, EveryCommandOfTheShellIsInTheTableWithItsKind) {
    // Each kind of slow work has a lane of its own, so none waits behind another.
    const std::vector<std::pair<std::string, CommandKind>> expected = {
        {"secret_get", CommandKind::credential},     {"secret_set", CommandKind::credential},
        {"secret_delete", CommandKind::credential},  {"state_read", CommandKind::record},
        {"state_write", CommandKind::record},        {"sha256_hex", CommandKind::immediate},
        {"blob_list", CommandKind::immediate},       {"blob_delete", CommandKind::immediate},
        {"blob_delete_item", CommandKind::record},   {"download_artifact", CommandKind::transfer},
        {"cancel_download", CommandKind::immediate}, {"open_stage_window", CommandKind::window},
        {"close_stage_window", CommandKind::window}, {"stage_set_fullscreen", CommandKind::immediate},
        {"stage_mounted", CommandKind::immediate},   {"window_report", CommandKind::immediate},
        {"update_check", CommandKind::update},       {"update_install", CommandKind::update},
    };
    for (const auto& [name, kind] : expected) {
        const auto* command = table.find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->kind, kind) << name;
    }
}

// The access list names commands, not the table, so a command added without
// a decision about its windows must fail here rather than stay silently closed.
TEST_F(RegisterAllCommands, TheMainWindowMayCallEveryCommandAndTheStageOnlyItsOwn) {
    const std::vector<std::string> stage_set = {"stage_mounted", "stage_set_fullscreen", "window_set_fullscreen"};
    for (const auto& name : table.names()) {
        EXPECT_TRUE(orv::bridge::window_may_call("main", name)) << name;
        const bool stage_needs = std::find(stage_set.begin(), stage_set.end(), name) != stage_set.end();
        EXPECT_EQ(orv::bridge::window_may_call("stage", name), stage_needs) << name;
        EXPECT_FALSE(orv::bridge::window_may_call("another", name)) << name;
    }
    EXPECT_FALSE(orv::bridge::window_may_call("main", "no_such_command"));
}

// The page's side of the bridge is tested against the same file, so a
// command or event changed on one side only fails a test on the other. The
// table this build declares is left beside the test, for
// scripts/update-command-table to copy over the committed one.
TEST_F(RegisterAllCommands, MatchesTheCommittedCommandTable) {
    const std::string described = orv::bridge::describe(table).dump(2) + "\n";
    std::ofstream(ORV_COMMAND_TABLE_DECLARED) << described;
    std::ifstream file(ORV_COMMAND_TABLE_GOLDEN);
    ASSERT_TRUE(file) << ORV_COMMAND_TABLE_GOLDEN << " is missing; scripts/update-command-table writes it";
    std::stringstream committed;
    committed << file.rdbuf();
    // Both are long; the two files side by side say more than a diff of two strings here.
    EXPECT_TRUE(committed.str() == described)
        << "the shell's commands or events differ from " << ORV_COMMAND_TABLE_GOLDEN << " (the shell's are in "
        << ORV_COMMAND_TABLE_DECLARED << "); if the change is meant, change the page's rules to match, run "
        << "scripts/update-command-table and commit the table";
}

// The declared answers are only worth comparing if the code that writes the
// JSON keeps to them.
TEST_F(RegisterAllCommands, EveryAnswerBuiltByHandFitsItsDeclaredShape) {
    const orv::store::StoredBlob blob{.item_id = "i",
                                      .version_id = "v",
                                      .artifact_id = "a",
                                      .handle = "/b/i",
                                      .size_bytes = 5,
                                      .checksum_sha256 = std::string(64, 'a'),
                                      .mime = "video/mp4",
                                      .filename = "i.mp4",
                                      .verified_at = "1700000000"};
    const orv::update::PublishedBuild build{
        .version = "9.0.0", .notes = std::nullopt, .url = "http://srv/o.deb", .sha256 = "ab", .bytes = 9};
    const std::vector<std::pair<std::string, orv::Json>> answers = {
        {"blob_list", orv::Json::array({orv::store::to_json(blob)})},
        {"blob_delete_item", orv::store::to_json(orv::store::LocalPurge{.files = 2, .bytes = 10, .files_left = 1})},
        {"download_artifact", orv::download::to_json(orv::download::DownloadOutcome{blob, std::nullopt})},
        {"download_artifact", orv::download::to_json(orv::download::DownloadOutcome{blob, "/b/i.thumb.jpg"})},
        {"update_check", orv::update::to_json({"1", build, std::nullopt, orv::update::UpdateChannel::self})},
        {"update_check", orv::update::to_json({"1", std::nullopt, "no manifest", orv::update::UpdateChannel::system})},
        {"update_install", orv::update::to_json(orv::update::UpdateOutcome{
                               .kind = "installer", .filename = "o.deb", .path = "/u/o.deb"})},
        {"window_report",
         orv::stage::window_report_json({{"stage", "app://ui/index.html", true, "Stage", false, 1},
                                         {"main", "app://ui/index.html", true, "", true, std::nullopt}},
                                        orv::stage::Mounted::yes, orv::stage::Compositing::none,
                                        orv::platform::DisplayBackend::wayland)},
        {"shortcut_support",
         orv::Json{{"backend", "wayland"}, {"systemWide", "portal"}, {"triggerSettings", "dialog"}}},
    };
    for (const auto& [name, answer] : answers) {
        const auto* command = table.find(name);
        ASSERT_NE(command, nullptr) << name;
        const auto fits = orv::bridge::conforms(answer, command->answer);
        EXPECT_TRUE(fits.ok()) << name << ": " << (fits.ok() ? "" : fits.error().message);
    }
}

}  // namespace
