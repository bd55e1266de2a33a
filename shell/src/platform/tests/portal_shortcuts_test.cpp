/*
 * Exercises PortalShortcuts against a portal process on a private session bus. The suite starts
 * one bus daemon and puts its address in the environment; the tests that need a portal start their
 * own, which inherits that address. A test steers the portal by writing commands to its standard
 * input and reads what it saw from its standard output. Callbacks arrive only while the main loop
 * turns, so every wait goes through pump_until, either directly or through Child::line.
 */
#include "platform/portal_shortcuts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/main_thread.hpp"

extern char** environ;

namespace orv::platform {
namespace {

// Turns the main loop until `done` holds or ten seconds pass.
bool pump_until(const std::function<bool()>& done) {
    // The condition is tested before the deadline, so one that already holds returns at once
    // without turning the loop. The short sleep keeps the wait from spinning a processor.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        run_waiting_turn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A child process whose standard output is read line by line.
struct Child {
    pid_t pid = 0;
    // Both descriptors are the test's ends, named from the child's side: input is written here and
    // read by the child, output the reverse.
    int input = -1;
    int output = -1;
    std::string pending;
    std::vector<std::string> lines;

    static Child start(std::vector<std::string> argv) {
        // These pointers reach into argv's own strings, which is why argv is taken by value and
        // left untouched until the spawn is over. The list must end in a null pointer.
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        Child child;
        std::array<int, 2> to_child{-1, -1};
        std::array<int, 2> from_child{-1, -1};
        if (pipe(to_child.data()) != 0 || pipe(from_child.data()) != 0) {
            ADD_FAILURE() << "no pipes for " << argv[0];
            return child;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The actions run in the child in this order: its pipe ends become standard input and
        // output, then the test's ends are closed. A child that kept the write end of its own
        // input would never see that input end.
        posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        const int spawned = posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies by now. Keeping the write end of its output open here would
        // hide the end of that output once the child exits.
        close(to_child[0]);
        close(from_child[1]);
        if (spawned != 0) {
            ADD_FAILURE() << "could not start " << argv[0];
            close(to_child[1]);
            close(from_child[0]);
            // A failed spawn leaves the pid unspecified; zero tells stop that there is nothing to
            // kill.
            child.pid = 0;
            return child;
        }
        child.input = to_child[1];
        child.output = from_child[0];
        // With nothing to read, read now returns at once, so read_lines cannot hold up the main
        // loop that line has to keep turning.
        fcntl(child.output, F_SETFL, fcntl(child.output, F_GETFL) | O_NONBLOCK);
        return child;
    }

    void read_lines() {
        std::array<char, 512> buffer{};
        ssize_t got = 0;
        while ((got = read(output, buffer.data(), buffer.size())) > 0) pending.append(buffer.data(), got);
        // Only finished lines move on. If "rea" and then "dy\nbou" arrive, lines gains "ready" and
        // pending keeps "bou" for the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }

    // Searches everything the child has said since it started and returns the latest match; lines
    // are not used up, so an earlier one can answer a later call. Empty after ten seconds without
    // a match.
    std::optional<std::string> line(const std::string& prefix) {
        std::optional<std::string> found;
        pump_until([&] {
            read_lines();
            for (const auto& seen : lines) {
                if (seen.starts_with(prefix)) found = seen;
            }
            return found.has_value();
        });
        return found;
    }

    void send(const std::string& command) const {
        const std::string line = command + "\n";
        ASSERT_EQ(write(input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    void stop() {
        if (pid == 0) return;
        kill(pid, SIGTERM);
        // Reaps the child, so stop returns only once the process is gone.
        waitpid(pid, nullptr, 0);
        close(output);
        close(input);
        // Makes a second stop do nothing, as when a test stops the portal itself and TearDown
        // follows.
        pid = 0;
    }
};

std::string temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// One private session bus for the suite: the process keeps its first
// session-bus connection for good.
class PortalShortcutsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Descriptor 1 is the pipe to this process, so the address arrives as an ordinary line of
        // output.
        bus_daemon = Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   "--address=unix:tmpdir=" + temporary_folder()});
        const auto address = bus_daemon.line("unix:");
        ASSERT_TRUE(address) << "the bus gave no address";
        // Has to happen before the first connection and before any portal starts, because both
        // find the bus through this variable.
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
    }
    static void TearDownTestSuite() { bus_daemon.stop(); }

    void TearDown() override { portal.stop(); }

    void start_portal(const std::string& version = "--version=2") {
        portal = Child::start({ORV_TEST_PORTAL, version});
        // Waits for the portal's own word, so that a test does not connect ahead of it.
        ASSERT_TRUE(portal.line("ready"));
    }

    // Connects, and binds one key whose trigger the desktop describes.
    std::unique_ptr<PortalShortcuts> bound_next() {
        // The handlers write into the fixture, which outlives the shortcuts a test holds in its
        // body.
        auto connected = PortalShortcuts::connect(
            {.key = [](const std::string&, KeyState) {},
             .changed = [this](std::vector<BoundShortcut> keys) { changes.push_back(std::move(keys)); },
             .lost = [this](const std::string& reason) { losses.push_back(reason); }});
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // yields a value. Callers check for null instead.
        EXPECT_TRUE(connected) << connected.error().message;
        if (!connected) return nullptr;
        auto shortcuts = std::move(*connected);
        bool answered = false;
        shortcuts->bind({{"next", "Next item in the run of show", "CTRL+Right"}},
                        [&answered](const Result<std::vector<BoundShortcut>>&) { answered = true; });
        EXPECT_TRUE(pump_until([&] { return answered; }));
        return shortcuts;
    }

    // One entry per report from the desktop, each holding the list of keys it came with.
    std::vector<std::vector<BoundShortcut>> changes;
    std::vector<std::string> losses;

    static Child bus_daemon;
    Child portal;
};

Child PortalShortcutsTest::bus_daemon;

using Press = std::pair<std::string, KeyState>;

TEST_F(PortalShortcutsTest, SaysSoWhenTheBusHasNoPortal) {
    // No portal was started, so the bus is there but nobody answers for it.
    const auto connected = PortalShortcuts::connect({});
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().message.starts_with("the desktop's portal offers no global shortcuts: "))
        << connected.error().message;
}

TEST_F(PortalShortcutsTest, BindsHearsOnlyThePortalAndClosesTheSession) {
    start_portal();
    std::vector<Press> presses;
    auto connected = PortalShortcuts::connect(
        {.key = [&presses](const std::string& id, KeyState state) { presses.emplace_back(id, state); },
         .changed = [](const std::vector<BoundShortcut>&) {},
         .lost = [](const std::string&) {}});
    ASSERT_TRUE(connected) << connected.error().message;
    auto& shortcuts = **connected;

    std::optional<Result<std::vector<BoundShortcut>>> answer;
    shortcuts.bind({{"next", "Next item in the run of show", "CTRL+Right"}, {"blank", "Blank", "CTRL+b"}},
                   [&answer](Result<std::vector<BoundShortcut>> bound) { answer.emplace(std::move(bound)); });
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer) << answer->error().message;
    ASSERT_EQ(answer->value().size(), 2U);
    EXPECT_EQ(answer->value()[0].id, "next");
    EXPECT_EQ(answer->value()[0].trigger, "CTRL+Right");
    EXPECT_EQ(portal.line("bound "), "bound next,blank");

    // A stranger's signals go first on the bus, so once the portal's press
    // has arrived, the stranger's would have too.
    portal.send("activate-stranger blank");
    ASSERT_TRUE(portal.line("pressed blank"));
    portal.send("activate next");
    ASSERT_TRUE(pump_until([&] { return presses.size() >= 2; }));
    // One activation gives a press and a release. Had the stranger's signal been taken, "blank"
    // would stand first, and since "blank" is a bound id, only its sender can have ruled it out.
    EXPECT_EQ(presses, (std::vector<Press>{{"next", KeyState::pressed}, {"next", KeyState::released}}));

    shortcuts.release();
    EXPECT_EQ(portal.line("closed"), "closed");
    portal.send("activate next");
    // The portal's reply shows that it has handled the command, so the unchanged count below is
    // not merely read too early.
    ASSERT_TRUE(portal.line("no session"));
    EXPECT_EQ(presses.size(), 2U);
}

TEST_F(PortalShortcutsTest, FollowsTheTriggersTheDesktopGivesAndOpensItsDialog) {
    start_portal();
    const auto shortcuts = bound_next();
    ASSERT_TRUE(shortcuts);
    ASSERT_TRUE(shortcuts->can_configure());

    portal.send("retrigger next LOGO+n");
    ASSERT_TRUE(pump_until([&] { return !changes.empty(); }));
    ASSERT_EQ(changes[0].size(), 1U);
    EXPECT_EQ(changes[0][0].id, "next");
    EXPECT_EQ(changes[0][0].trigger, "LOGO+n");

    std::optional<Result<std::vector<BoundShortcut>>> listed;
    // Asks for the keys afresh, so the new trigger must show up in the answer as well as in the
    // change report.
    shortcuts->list([&listed](Result<std::vector<BoundShortcut>> keys) { listed.emplace(std::move(keys)); });
    ASSERT_TRUE(pump_until([&] { return listed.has_value(); }));
    ASSERT_TRUE(*listed) << listed->error().message;
    ASSERT_EQ(listed->value().size(), 1U);
    EXPECT_EQ(listed->value()[0].trigger, "LOGO+n");

    ASSERT_TRUE(shortcuts->configure());
    EXPECT_TRUE(portal.line("configure"));
}

TEST_F(PortalShortcutsTest, AnOlderPortalLeavesTheTriggersToTheDesktopsSettings) {
    start_portal("--version=1");
    const auto shortcuts = bound_next();
    ASSERT_TRUE(shortcuts);
    EXPECT_FALSE(shortcuts->can_configure());
    // Calling it regardless of can_configure must give an error that can be shown to the user.
    const auto shown = shortcuts->configure();
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().message,
              "could not open the desktop's key settings: this desktop changes them in its own settings only");
}

TEST_F(PortalShortcutsTest, SaysSoWhenTheDesktopEndsTheSessionAndBindsAgainAfter) {
    start_portal();
    const auto shortcuts = bound_next();
    ASSERT_TRUE(shortcuts);
    portal.send("close-session");
    ASSERT_TRUE(pump_until([&] { return !losses.empty(); }));
    EXPECT_EQ(losses, std::vector<std::string>{"the desktop closed the session that held the system-wide keys"});
    // No session is left to configure, so this fails until the next bind.
    EXPECT_FALSE(shortcuts->configure());

    std::optional<Result<std::vector<BoundShortcut>>> again;
    // Binds on the same object, without a new connect: losing the session does not use it up.
    shortcuts->bind({{"next", "Next item in the run of show", "CTRL+Right"}},
                    [&again](Result<std::vector<BoundShortcut>> bound) { again.emplace(std::move(bound)); });
    ASSERT_TRUE(pump_until([&] { return again.has_value(); }));
    EXPECT_TRUE(*again) << again->error().message;
}

TEST_F(PortalShortcutsTest, SaysSoWhenThePortalLeavesTheBus) {
    start_portal();
    const auto shortcuts = bound_next();
    ASSERT_TRUE(shortcuts);
    // Ending the process drops its connection to the bus, which is reported in other words than a
    // session the desktop closed.
    portal.stop();
    ASSERT_TRUE(pump_until([&] { return !losses.empty(); }));
    EXPECT_EQ(losses, std::vector<std::string>{"the desktop's portal left the bus"});
}

}  // namespace
}  // namespace orv::platform
