#include <gtest/gtest.h>

#include "app/register_commands.hpp"
#include "bridge/events.hpp"
#include "platform/gtk_window.hpp"
#include "store/shell_store.hpp"

namespace {

using orv::bridge::CommandKind;

TEST(RegisterAllCommands, EveryCommandOfTheShellIsInTheTableWithItsKind) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-app-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    auto store = std::move(orv::store::ShellStore::open(dir).value());
    orv::platform::WindowRegistry windows(nullptr, {});
    orv::bridge::EventHub events(windows);
    orv::ShellContext context{*store, events, windows, dir, dir};
    orv::bridge::CommandTable table;
    orv::app::register_all_commands(table, context);

    const std::vector<std::pair<std::string, CommandKind>> expected = {
        {"secret_get", CommandKind::immediate},          {"secret_set", CommandKind::immediate},
        {"secret_delete", CommandKind::immediate},       {"state_read", CommandKind::immediate},
        {"state_write", CommandKind::immediate},         {"sha256_hex", CommandKind::immediate},
        {"blob_list", CommandKind::immediate},           {"blob_delete", CommandKind::immediate},
        {"blob_delete_item", CommandKind::immediate},    {"download_artifact", CommandKind::asynchronous},
        {"cancel_download", CommandKind::immediate},     {"open_stage_window", CommandKind::asynchronous},
        {"close_stage_window", CommandKind::asynchronous}, {"stage_set_fullscreen", CommandKind::immediate},
        {"stage_mounted", CommandKind::immediate},       {"window_report", CommandKind::immediate},
        {"update_check", CommandKind::asynchronous},     {"update_install", CommandKind::asynchronous},
    };
    for (const auto& [name, kind] : expected) {
        const auto* command = table.find(name);
        ASSERT_NE(command, nullptr) << name;
        EXPECT_EQ(command->kind, kind) << name;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
