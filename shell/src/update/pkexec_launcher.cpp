#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "update/launcher.hpp"

extern char** environ;

namespace orv::update {

namespace {
// pkexec's own answers when the administrator prompt was dismissed or refused.
constexpr int prompt_dismissed = 126;
constexpr int not_authorised = 127;
}  // namespace

Status PkexecLauncher::start(const std::filesystem::path& installer) {
    // The path is absolute, so the package installer cannot read it as an option.
    return run_as_administrator({"apt-get", "install", "--yes", installer.string()});
}

Status run_as_administrator(const std::vector<std::string>& command) {
    std::vector<std::string> argv_text{"pkexec"};
    argv_text.insert(argv_text.end(), command.begin(), command.end());
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The caller names the verified file once; these say only why it was not installed.
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, "pkexec", nullptr, nullptr, argv.data(), environ); error != 0) {
        return fail("pkexec, which asks for administrator rights, could not be run (" +
                    std::string(std::strerror(error)) + ")");
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code == prompt_dismissed || code == not_authorised) {
        return fail(
            "the administrator prompt was dismissed or refused, and the package cannot be installed without it");
    }
    if (code != 0) return fail("the package installer stopped with exit code " + std::to_string(code));
    return {};
}

}  // namespace orv::update
