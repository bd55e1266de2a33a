// The shell's own file chooser, as a person meets it: a click on a page's file
// field opens it, a typed path and Enter pick a file, WebKit hands the file to
// the page and sha256_file then hashes it for that window alone. Runs under
// its own X display (xvfb-run), driven with xdotool.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>

#include <fstream>

#include "bridge/command_table.hpp"
#include "bridge/events.hpp"
#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"
#include "platform/sha256.hpp"
#include "platform/web_context.hpp"
#include "store/shell_store.hpp"
#include "upload/commands.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orv::Json;

// The field covers the page, so a click anywhere in the window lands on it.
constexpr std::string_view page = R"(<!doctype html>
<input type="file" id="field" style="position: fixed; inset: 0; width: 100%; height: 100%">
<script>
  const post = (handler, text) => window.webkit.messageHandlers[handler].postMessage(text);
  const field = document.getElementById("field");
  field.addEventListener("change", () => post("picked", field.files[0].name + " " + field.files[0].size));
  requestAnimationFrame(() => requestAnimationFrame(() => post("ready", "ready")));
</script>)";

// Finds the window, clicks the field, waits for the chooser and types the path. The path's
// first "/" opens the chooser's location entry, and keys typed while it opens may land
// elsewhere, so the path is typed once more over whatever the entry then holds.
constexpr std::string_view person = R"(
window=$(xdotool search --sync --onlyvisible --name '^Chooser test$' | head -n 1)
xdotool mousemove --window "$window" 200 150 click 1
chooser=$(xdotool search --sync --onlyvisible --name '^Choose a file$' | head -n 1)
xdotool windowfocus --sync "$chooser"
xdotool type --delay 20 "$1"
xdotool key ctrl+a
xdotool type --delay 20 "$1"
xdotool key Return
)";

fs::path new_temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "orv-chooser-XXXXXX").string();
    return ::mkdtemp(pattern.data());
}

pid_t act_as_person(const fs::path& script, const fs::path& pick) {
    std::string shell = "sh";
    std::string script_text = script.string();
    std::string pick_text = pick.string();
    std::array<char*, 4> arguments{shell.data(), script_text.data(), pick_text.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, arguments.data(), environ) != 0) return -1;
    return pid;
}

TEST(FileChooser, AFilePickedInTheShellsChooserReachesThePageAndIsHashedForItsWindowAlone) {
    const fs::path dir = new_temp_dir();
    const fs::path master = dir / "master.mov";
    std::string bytes(3 * 1024 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) & 0xff);
    std::ofstream(master, std::ios::binary) << bytes;
    std::ofstream(dir / "contract.pdf", std::ios::binary) << "not picked";
    const fs::path script = dir / "person.sh";
    std::ofstream(script) << person;

    int argc = 1;
    std::string program = "file-chooser-test";
    std::array<char*, 2> argv_storage{program.data(), nullptr};
    char** argv = argv_storage.data();
    ASSERT_TRUE(orv::platform::init_toolkit(argc, argv));

    auto web = orv::platform::WebContext::create(dir / "web", dir / "web-cache");
    web.serve_scheme("chooser", [](const orv::platform::SchemeRequest&) {
        return orv::platform::SchemeResponse{200, "text/html", {}, std::string(page)};
    });
    pid_t person_pid = -1;
    std::string picked_in_page;
    orv::platform::WindowRegistry windows(
        web, [&](orv::platform::PageContent& content, const std::string&, std::uint64_t) {
            content.on_message("ready", [&](const std::string&, const orv::platform::MessageReply&) {
                person_pid = act_as_person(script, master);
            });
            content.on_message("picked", [&](std::string message, const orv::platform::MessageReply&) {
                picked_in_page = std::move(message);
                orv::platform::quit_main_loop();
            });
        });
    orv::bridge::EventHub events(windows);
    auto store = std::move(orv::store::ShellStore::open(dir / "data").value());
    orv::ShellContext context{*store, events, windows, dir, dir, {}};
    orv::bridge::CommandTable table;
    orv::upload::register_upload_commands(table, context);

    const orv::platform::WindowSpec spec{.label = "main",
                                         .title = "Chooser test",
                                         .uri = "chooser://page/index.html",
                                         .width = 400,
                                         .height = 300,
                                         .min_width = 0,
                                         .min_height = 0,
                                         .fullscreen = false,
                                         .init_script = std::nullopt};
    auto& window = windows.create(spec, orv::platform::Automation::off);
    orv::platform::WindowRegistry::show(window, spec);
    // Past this the person never got the file into the page; the test then fails below.
    orv::platform::after_seconds(60, [] { orv::platform::quit_main_loop(); });
    orv::platform::run_main_loop();
    if (person_pid > 0) {
        // Still waiting for a window that never came, when the page never got the file.
        ::kill(person_pid, SIGKILL);
        ::waitpid(person_pid, nullptr, 0);
    }

    EXPECT_EQ(picked_in_page, "master.mov " + std::to_string(bytes.size()));
    const auto* hash = table.find("sha256_file");
    ASSERT_NE(hash, nullptr);
    const auto size = static_cast<std::int64_t>(bytes.size());
    const auto digest = hash->handler(orv::bridge::Args(Json{{"name", "master.mov"}, {"size", size}}), {"main"});
    ASSERT_TRUE(digest) << digest.error().message;
    EXPECT_EQ(digest->get<std::string>(),
              orv::platform::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));

    const auto from_stage = hash->handler(orv::bridge::Args(Json{{"name", "master.mov"}, {"size", size}}), {"stage"});
    ASSERT_FALSE(from_stage);
    EXPECT_EQ(from_stage.error().message, "the file master.mov was not chosen in this window");
    const auto never_picked = hash->handler(orv::bridge::Args(Json{{"name", "contract.pdf"}, {"size", 10}}), {"main"});
    ASSERT_FALSE(never_picked);
    EXPECT_EQ(never_picked.error().message, "the file contract.pdf was not chosen in this window");

    window.destroy();
    fs::remove_all(dir);
}

}  // namespace
