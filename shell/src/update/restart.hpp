#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace orv::update {

// After an install replaced the program on disk, the running copy hands over to
// the new one: it starts the program now at its own path with its own
// arguments, and the new process waits for the old one to end before it claims
// the desktop session, so the two never hold the database at once.
struct Handover {
    std::optional<pid_t> replaces;  // the process that started this one and is ending
    std::string resume;             // what the page asked the new window to open at; empty for none
};

// The program at the path this process was started from, as it is on disk now:
// an install that replaced the file leaves the old one only as a deleted inode.
Result<std::string> installed_program();

// Starts `program` with `arguments` and this environment, telling it which
// process it replaces and where its page resumes.
Status start_replacement(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& resume);

// Reads what a handing-over process told this one and removes it from the
// environment, so nothing this process starts inherits it.
Handover take_handover();

// Returns once `pid` has ended or `limit` has passed, whichever is first.
void wait_for_end(pid_t pid, std::chrono::milliseconds limit);

}  // namespace orv::update
