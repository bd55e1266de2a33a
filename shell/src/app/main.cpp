#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "app/build_settings.hpp"
#include "app/lanes.hpp"
#include "app/register_commands.hpp"
#include "bridge/events.hpp"
#include "bridge/page_bridge.hpp"
#include "core/identity.hpp"
#include "platform/data_dirs.hpp"
#include "platform/display_backend.hpp"
#include "platform/gtk_window.hpp"
#include "platform/main_thread.hpp"
#include "platform/render_mode.hpp"
#include "platform/single_instance.hpp"
#include "platform/web_context.hpp"
#include "schemes/asset_scheme.hpp"
#include "schemes/ui_assets.hpp"
#include "schemes/ui_scheme.hpp"
#include "store/blob_files.hpp"
#include "store/shell_store.hpp"
#include "update/restart.hpp"

namespace {

using namespace orv;

// Two credential-store timeouts and a little more.
constexpr auto credential_drain_limit = std::chrono::seconds(12);
// The copy being replaced drains its lanes before it ends; past this, the new
// copy goes on and the session's single-instance guard decides.
constexpr auto handover_limit = credential_drain_limit + std::chrono::seconds(8);

[[noreturn]] void stop(std::string_view message) {
    std::cerr << message << '\n';
    std::exit(1);
}

// Media elements play through GStreamer, which never asks the web view's
// scheme handlers; our own source element must be found and allowed before
// the first web context exists.
void prepare_media_playback() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::string plugins = (executable.parent_path() / "gst-plugins").string();
        if (const char* existing = std::getenv("GST_PLUGIN_PATH"); existing != nullptr && *existing != '\0') {
            plugins += ":" + std::string(existing);
        }
        setenv("GST_PLUGIN_PATH", plugins.c_str(), 1);
    }
    setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", "asset", 1);
}

// A fragment is the page's own: it never reaches the scheme handler, and the
// page reads where it resumes from it once.
std::string start_page(const std::string& resume) {
    std::string uri(build::development_server ? build::development_server_url : schemes::ui_start_page);
    if (resume.empty()) return uri;
    return uri + "#resume=" + platform::escape_uri_component(resume);
}

platform::WindowSpec main_window_spec(const std::string& resume) {
    return platform::WindowSpec{
        .label = "main",
        .title = std::string(identity::product_name),
        .uri = start_page(resume),
        .width = 1400,
        .height = 900,
        .min_width = 1100,
        .min_height = 720,
        .fullscreen = true,
        .init_script = std::nullopt,
        .application_id = {},
    };
}

std::string app_origin() {
    return build::development_server ? schemes::origin_of(build::development_server_url)
                                     : std::string(schemes::ui_origin);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? std::string_view(argv[1]) : std::string_view();
    if (option == "--version") {
        std::cout << identity::product_name << ' ' << identity::version << '\n';
        return 0;
    }
    const bool automation = option == "--automation";
    const auto handover = update::take_handover();
    if (handover.replaces) update::wait_for_end(*handover.replaces, handover_limit);
    auto instance = platform::SingleInstance::claim(
        std::string(identity::app_id),
        handover.replaces ? platform::SingleInstance::Claim::take_over : platform::SingleInstance::Claim::join);
    if (instance.role() == platform::SingleInstance::Role::forwarded) return 0;
    prepare_media_playback();
    platform::prefer_processor_drawing_without_gpu();
    platform::name_process(std::string(identity::automation_name), std::string(identity::product_name));
    platform::prefer_session_backend();
    if (!platform::init_toolkit(argc, argv)) stop("error while running Orvane Presenter");

    const auto dirs = platform::resolve_data_dirs();
    if (!dirs) stop("the OS must provide a local data directory");
    auto store = store::ShellStore::open(dirs->local);
    if (!store) {
        std::cerr << store.error().message << '\n';
        stop("could not open the local presenter database");
    }

    // WebKit's own storage lives inside the application's folders, not beside them.
    auto web = platform::WebContext::create(dirs->local / "webkit", dirs->local / "webkit-cache");
    web.serve_scheme(
        std::string(schemes::ui_scheme),
        schemes::ui_server(schemes::content_security_policy(schemes::origin_of(build::library_server_url))));
    web.serve_scheme("asset", schemes::asset_server({dirs->local, dirs->roaming}));

    app::Lanes lanes;
    // Partials named before blob names were escaped can never be resumed; clear
    // them once, without holding up the page's first calls.
    lanes.post_file_work(
        [blob_dir = (*store)->blob_dir()] { store::remove_unresumable_partials(blob_dir, store::log_to_stderr); });
    bridge::CommandTable table;
    std::unique_ptr<bridge::PageBridge> page_bridge;
    platform::WindowRegistry windows(
        web, [&page_bridge](platform::PageContent& content, const std::string& label, std::uint64_t id) {
            page_bridge->attach(content, label, id);
        });
    bridge::EventHub events(windows);
    ShellContext context{**store, events, windows, dirs->local, dirs->roaming, {argv + 1, argv + argc}};
    app::register_all_commands(table, context);

    page_bridge = std::make_unique<bridge::PageBridge>(
        table, events, windows,
        [&lanes](bridge::CommandKind kind, std::function<Result<Json>()> job, bridge::Reply reply) {
            lanes.run(kind, std::move(job), std::move(reply));
        },
        bridge::PageTrust{app_origin(), bridge::new_launch_key()});

    // The process lives exactly as long as the main window.
    windows.on_destroyed([](const std::string& label) {
        if (label == "main") platform::quit_main_loop();
    });

    instance.on_forwarded([&windows] {
        if (auto* main_window = windows.find("main")) main_window->present();
    });

    if (automation) {
        windows.allow_automation(std::string(identity::automation_name), identity::version_major,
                                 identity::version_minor, identity::version_patch,
                                 [&windows, &handover]() -> platform::AppWindow& {
                                     if (auto* existing = windows.find("main")) return *existing;
                                     const auto window_spec = main_window_spec(handover.resume);
                                     auto& window = windows.create(window_spec, platform::Automation::controlled);
                                     platform::WindowRegistry::show(window, window_spec);
                                     return window;
                                 });
    } else {
        const auto window_spec = main_window_spec(handover.resume);
        platform::WindowRegistry::show(windows.create(window_spec, platform::Automation::off), window_spec);
    }
    platform::run_main_loop();
    for (auto* window : windows.windows()) window->destroy();
    // A state write the page made just before its window closed is still owed.
    lanes.drain(credential_drain_limit);
    // A worker may be blocked on a stalled transfer that nothing will end;
    // returning would join it and keep the process alive after its main
    // window. Every write so far is already committed to the database.
    std::fflush(nullptr);
    std::_Exit(0);
}
