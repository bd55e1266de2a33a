#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace orv::update {

// A laptop whose package came with the library server's apt repository gets new
// releases through the system's updates, checked against the repository's key,
// rather than through this app's own download.

// "{base}/downloads/apt": where the package's apt entry points.
std::string repository_url(std::string_view base_url);

// Whether `apt-cache policy` output offers this package from the repository at `url`.
bool policy_names_repository(std::string_view policy, std::string_view url);

// Whether the package's own apt entry is in place and apt has read this
// package from the repository it names.
bool managed_by_system_updates(std::string_view base_url);

// Asks the system's package manager, as administrator, for the newest release in
// the repository, and fails unless `version` is installed afterwards. The
// sentence says why nothing was installed.
Status upgrade_through_system_updates(const std::string& version);

}  // namespace orv::update
