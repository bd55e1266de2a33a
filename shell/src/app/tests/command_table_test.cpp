#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/register_commands.hpp"
#include "bridge/command_table.hpp"
#include "bridge/events.hpp"
#include "bridge/window_access.hpp"
#include "platform/gtk_window.hpp"
#include "platform/web_context.hpp"
#include "store/shell_store.hpp"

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
// command changed on one side only fails a test on the other.
TEST_F(RegisterAllCommands, MatchesTheCommittedCommandTable) {
    const std::filesystem::path golden = ORV_COMMAND_TABLE_GOLDEN;
    const std::string described = orv::bridge::describe(table).dump(2) + "\n";
    if (const char* update = std::getenv("ORVANE_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        std::ofstream(golden) << described;
    }
    std::ifstream file(golden);
    ASSERT_TRUE(file) << golden << " is missing; run with ORVANE_UPDATE_GOLDEN=1 to write it";
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_EQ(committed.str(), described)
        << "the command table changed; if that is meant, run with ORVANE_UPDATE_GOLDEN=1 and commit " << golden;
}

}  // namespace
