#pragma once

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/meeting_gate.hpp"

namespace orv::store {
class ShellStore;
}
namespace orv::bridge {
class EventHub;
}
namespace orv::platform {
class WindowRegistry;
}

namespace orv {

// What every concern's commands may reach. One object for the life of the
// process, built at start-up; the references outlive every command.
struct ShellContext {
    store::ShellStore& store;
    bridge::EventHub& events;           // emitting is safe from worker threads
    platform::WindowRegistry& windows;  // main thread only
    std::filesystem::path local_data_dir;
    std::filesystem::path roaming_data_dir;
    // The options this process was started with, for the copy that replaces it after an update.
    std::vector<std::string> launch_arguments;
    // Whether the page in the current Stage window said it runs. A stale read
    // only delays a title change, so no lock.
    std::atomic<bool> stage_mounted{false};
    MeetingGate meeting{};
};

}  // namespace orv
