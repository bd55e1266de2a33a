#include "platform/portal_shortcuts.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::platform {
namespace {

// Turns the default main context until `done` holds or ten seconds pass.
bool pump_until(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

// A child process whose standard output is read line by line.
struct Child {
    GPid pid = 0;
    int input = -1;
    GIOChannel* output = nullptr;
    std::vector<std::string> lines;

    static Child start(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        Child child;
        int out = -1;
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &child.pid,
                                      &child.input, &out, nullptr, &error)) {
            ADD_FAILURE() << "could not start " << argv[0] << ": " << error->message;
            g_error_free(error);
            return child;
        }
        child.output = g_io_channel_unix_new(out);
        g_io_channel_set_flags(child.output, G_IO_FLAG_NONBLOCK, nullptr);
        return child;
    }

    void read_lines() {
        char* text = nullptr;
        while (g_io_channel_read_line(output, &text, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL) {
            std::string line(text);
            g_free(text);
            while (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
    }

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
        g_spawn_close_pid(pid);
        g_io_channel_unref(output);
        close(input);
        pid = 0;
    }
};

// One private session bus for the suite: the process keeps its first
// session-bus connection for good.
class PortalShortcutsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus_daemon = Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   "--address=unix:tmpdir=" + std::string(g_get_tmp_dir())});
        const auto address = bus_daemon.line("unix:");
        ASSERT_TRUE(address) << "the bus gave no address";
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), TRUE);
    }
    static void TearDownTestSuite() { bus_daemon.stop(); }

    void TearDown() override { portal.stop(); }

    void start_portal() {
        portal = Child::start({ORV_TEST_PORTAL});
        ASSERT_TRUE(portal.line("ready"));
    }

    static Child bus_daemon;
    Child portal;
};

Child PortalShortcutsTest::bus_daemon;

using Press = std::pair<std::string, KeyState>;

TEST_F(PortalShortcutsTest, SaysSoWhenTheBusHasNoPortal) {
    const auto connected = PortalShortcuts::connect([](const std::string&, KeyState) {});
    ASSERT_FALSE(connected);
    EXPECT_TRUE(connected.error().message.starts_with("the desktop's portal offers no global shortcuts: "))
        << connected.error().message;
}

TEST_F(PortalShortcutsTest, BindsHearsOnlyThePortalAndClosesTheSession) {
    start_portal();
    std::vector<Press> presses;
    auto connected = PortalShortcuts::connect(
        [&presses](const std::string& id, KeyState state) { presses.emplace_back(id, state); });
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
    EXPECT_EQ(presses, (std::vector<Press>{{"next", KeyState::pressed}, {"next", KeyState::released}}));

    shortcuts.release();
    EXPECT_EQ(portal.line("closed"), "closed");
    portal.send("activate next");
    ASSERT_TRUE(portal.line("no session"));
    EXPECT_EQ(presses.size(), 2U);
}

}  // namespace
}  // namespace orv::platform
