#include "update/system_updates.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "update/launcher.hpp"
#include "update/manifest.hpp"

extern char** environ;

namespace orv::update {

namespace {

constexpr const char* package_name = "orvane-presenter";
constexpr const char* apt_entry = "/etc/apt/sources.list.d/orvane-presenter.sources";
// Installed by the package beside the program; reads the repository's index alone, then upgrades.
constexpr const char* upgrade_program = "/usr/lib/orvane-presenter/upgrade-from-repository";

// What a program printed, or nothing when it could not be run or failed.
std::optional<std::string> output_of(std::vector<std::string> argv_text) {
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.reserve(argv_text.size() + 1);
    for (auto& argument : argv_text) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string output;
    if (error == 0) {
        std::array<char, 4096> chunk{};
        for (ssize_t got = 0; (got = ::read(pipe_ends[0], chunk.data(), chunk.size())) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            output.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }
    ::close(pipe_ends[0]);
    if (error != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace

std::string repository_url(std::string_view base_url) {
    return trim_base(base_url) + "/downloads/apt";
}

bool policy_names_repository(std::string_view policy, std::string_view url) {
    // A source line reads "  500 {url} {suite}/{component} {arch} Packages".
    const std::string source = " " + std::string(url) + " ";
    return policy.find(source) != std::string_view::npos;
}

bool managed_by_system_updates(std::string_view base_url) {
    // The entry alone comes with every install of the package, even a file installed by hand;
    // only apt having read the package from the repository it names means the system's
    // updates will bring the next release.
    std::error_code ignored;
    if (!std::filesystem::exists(apt_entry, ignored)) return false;
    const auto policy = output_of({"apt-cache", "policy", package_name});
    return policy && policy_names_repository(*policy, repository_url(base_url));
}

Status upgrade_through_system_updates(const std::string& version) {
    auto upgraded = run_as_administrator({upgrade_program});
    if (!upgraded) return fail("the system's updates could not bring the new release: " + upgraded.error().message);
    // apt answers success when its repository has nothing newer, which is not the release offered.
    const auto installed = output_of({"dpkg-query", "--show", "--showformat=${Version}", package_name});
    if (installed != version) {
        return fail("the system's updates do not offer version " + version + " yet, so nothing was installed");
    }
    return {};
}

}  // namespace orv::update
