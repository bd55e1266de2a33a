#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "update/launcher.hpp"
#include "update/manifest.hpp"

namespace orv::update {

// Who brings a new release to this laptop: this app's own download, or the
// system's updates from the library server's apt repository.
enum class UpdateChannel { self, system };

struct UpdateCheck {
    std::string running;
    std::optional<PublishedBuild> build;
    std::optional<std::string> unavailable;  // why there is nothing to compare; null when there is a build
    UpdateChannel channel = UpdateChannel::self;
};

Json to_json(const UpdateCheck& check);

struct UpdateOutcome {
    std::string kind;  // "installer": the verified installer was started; "system": the system's updates brought it
    std::string filename;
    std::string path;
};

Json to_json(const UpdateOutcome& outcome);

// Whole-request limits: a manifest that takes longer is not worth waiting for,
// an installer gets ten minutes on a slow line.
struct UpdateLimits {
    std::chrono::milliseconds manifest{std::chrono::seconds(10)};
    std::chrono::milliseconds installer{std::chrono::seconds(600)};
};

// Asks the site what it offers. Never fails: every network or content fault
// becomes `unavailable`, because none of them is something a rep should see.
// Only a manifest signed with `release_key` (raw public half, hexadecimal) offers a build.
UpdateCheck check_for_update(const std::string& base_url, std::string_view release_key,
                             const UpdateLimits& limits = {});

// Empties "updates" in the data folder, downloads the build there, verifies it
// against its SHA-256 and hands it to the launcher. A build that does not match
// is deleted and never started. Blocks; run it off the main thread.
Result<UpdateOutcome> install_update(const std::filesystem::path& local_data_dir, const PublishedBuild& build,
                                     InstallerLauncher& launcher, const UpdateLimits& limits = {});

}  // namespace orv::update
