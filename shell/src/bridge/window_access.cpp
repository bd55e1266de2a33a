#include "bridge/window_access.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace orv::bridge {
namespace {

struct Access {
    std::string_view command;
    bool main;
    bool stage;
};

// The Stage is shared into the meeting and draws what the cockpit sends: it
// reports that it runs and asks for its own fullscreen, and nothing more. It
// never reads secrets, writes the record, touches stored files or installs.
constexpr std::array<Access, 30> access{{
    {"app_restart", true, false},
    {"blob_delete", true, false},
    {"blob_delete_item", true, false},
    {"blob_list", true, false},
    {"cancel_download", true, false},
    {"close_stage_window", true, false},
    {"download_artifact", true, false},
    {"open_stage_window", true, false},
    {"portal_shortcut_add", true, false},
    {"portal_shortcuts_bind", true, false},
    {"portal_shortcuts_configure", true, false},
    {"portal_shortcuts_list", true, false},
    {"portal_shortcuts_release", true, false},
    {"shortcut_support", true, false},
    {"secret_delete", true, false},
    {"secret_get", true, false},
    {"secret_set", true, false},
    {"sha256_file", true, false},
    {"sha256_hex", true, false},
    {"shortcut_register", true, false},
    {"shortcut_unregister_all", true, false},
    {"stage_mounted", true, true},
    {"stage_move_to_monitor", true, false},
    {"stage_set_fullscreen", true, true},
    {"state_read", true, false},
    {"state_write", true, false},
    {"update_check", true, false},
    {"update_install", true, false},
    {"window_report", true, false},
    {"window_set_fullscreen", true, true},
}};

}  // namespace

bool window_may_call(std::string_view window_label, std::string_view command) {
    const auto* found =
        std::find_if(access.begin(), access.end(), [command](const Access& entry) { return entry.command == command; });
    if (found == access.end()) return false;
    if (window_label == "main") return found->main;
    if (window_label == "stage") return found->stage;
    return false;
}

Error refused_for_window(std::string_view window_label, std::string_view command) {
    return Error{"the " + std::string(window_label) + " window may not call " + std::string(command)};
}

}  // namespace orv::bridge
