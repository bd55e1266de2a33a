#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace orv::update {

// Starts a verified installer with administrator rights. A failure carries the
// sentence that explains it to a person; the caller wraps it.
class InstallerLauncher {
  public:
    virtual ~InstallerLauncher() = default;
    // The installer kinds this launcher can start, by lower-case extension.
    [[nodiscard]] virtual bool can_start(const std::string& extension) const = 0;
    virtual Status start(const std::filesystem::path& installer) = 0;
};

// Runs a command as root behind pkexec, which shows the administrator prompt, and
// says why it did not succeed: a refused prompt or the command's exit code.
Status run_as_administrator(const std::vector<std::string>& command);

// Installs a ".deb" with the system's package installer behind pkexec, which
// shows the administrator prompt.
class PkexecLauncher final : public InstallerLauncher {
  public:
    [[nodiscard]] bool can_start(const std::string& extension) const override { return extension == "deb"; }
    Status start(const std::filesystem::path& installer) override;
};

}  // namespace orv::update
