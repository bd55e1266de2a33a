/*
 * Hands the running app over to the program now on disk. The old process finds its own path and
 * spawns the new one with its process number and resume point in two environment variables; the
 * new process reads them back through take_handover and can pass the number to wait_for_end. Those
 * variables are the only channel between the two sides.
 */
#include "update/restart.hpp"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

extern char** environ;

namespace orv::update {

namespace {

// The old and new copies can be different builds, so a renamed variable would go unread when one
// hands over to the other.
constexpr const char* replaces_variable = "ORVANE_PRESENTER_REPLACES";
constexpr const char* resume_variable = "ORVANE_PRESENTER_RESUME";
// What the kernel appends to the link of an executable whose file was replaced.
constexpr std::string_view deleted_suffix = " (deleted)";

std::string take_variable(const char* name) {
    const char* value = std::getenv(name);
    // Copied before unsetenv, which may invalidate the pointer. Unset and empty both read as empty
    // text.
    std::string taken = value != nullptr ? value : "";
    ::unsetenv(name);
    return taken;
}

}  // namespace

Result<std::string> installed_program() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) return fail("could not find the program this app runs from: " + error.message());
    // After a replacement the link reads like "/usr/bin/app (deleted)"; cutting the suffix gives
    // "/usr/bin/app", where the new file should be.
    if (path.ends_with(deleted_suffix)) path.resize(path.size() - deleted_suffix.size());
    if (::access(path.c_str(), X_OK) != 0) {
        return fail("there is no program to start at " + path + ": " + std::strerror(errno));
    }
    return path;
}

Status start_replacement(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& resume) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        // Drops values left from an earlier handover so that each name appears once. The "=" keeps
        // variables whose longer names merely begin the same way.
        if (variable.starts_with(std::string(replaces_variable) + "=") ||
            variable.starts_with(std::string(resume_variable) + "=")) {
            continue;
        }
        environment.emplace_back(variable);
    }
    environment.push_back(std::string(replaces_variable) + "=" + std::to_string(::getpid()));
    if (!resume.empty()) environment.push_back(std::string(resume_variable) + "=" + resume);

    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    // The pointers refer into `texts`, so those strings must stay unchanged until the spawn
    // returns. The closing null marks the end of the list.
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        list.reserve(texts.size() + 1);
        for (auto& text : texts) list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    auto argv = pointers(argv_text);
    auto envp = pointers(environment);
    pid_t child = 0;
    // posix_spawn returns its error instead of setting errno, and does not search PATH.
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        error != 0) {
        return fail("could not start " + program + ": " + std::strerror(error));
    }
    return {};
}

Handover take_handover() {
    Handover handover;
    const std::string replaces = take_variable(replaces_variable);
    pid_t pid = 0;
    // The whole text must be a positive number: "", "12x", "0" and "-5" all leave `replaces`
    // unset.
    if (const auto [end, error] = std::from_chars(replaces.data(), replaces.data() + replaces.size(), pid);
        error == std::errc() && end == replaces.data() + replaces.size() && pid > 0) {
        handover.replaces = pid;
    }
    handover.resume = take_variable(resume_variable);
    return handover;
}

void wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
    // A process descriptor wakes at the exit itself, not when a parent gets round to reaping it.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // There is nothing to wait on, as when the process has already ended, so this returns at once.
    if (descriptor < 0) return;
    pollfd ended{.fd = descriptor, .events = POLLIN, .revents = 0};
    while (::poll(&ended, 1, static_cast<int>(limit.count())) < 0 && errno == EINTR) {
    }
    ::close(descriptor);
}

}  // namespace orv::update
