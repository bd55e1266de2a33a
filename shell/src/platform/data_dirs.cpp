/*
 * Joins the application id to GLib's user data and config directories, giving up if either is
 * missing or empty; it creates nothing on disk.
 */
#include "platform/data_dirs.hpp"

#include <glib.h>

#include "core/identity.hpp"

namespace orv::platform {

std::optional<DataDirs> resolve_data_dirs() {
    const char* data_home = g_get_user_data_dir();
    const char* config_home = g_get_user_config_dir();
    if (data_home == nullptr || *data_home == '\0' || config_home == nullptr || *config_home == '\0') {
        return std::nullopt;
    }
    const std::string id(identity::app_id);
    return DataDirs{std::filesystem::path(data_home) / id, std::filesystem::path(config_home) / id};
}

}  // namespace orv::platform
