#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/uri_scheme.hpp"

namespace orv::platform {

class AppWindow;

// The one web context every window's view shares, with the toolkit's own
// storage inside the application's folders, made when first used. Every call
// is main thread only.
class WebContext {
  public:
    struct Native;
    static WebContext create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
    WebContext(WebContext&&) noexcept;
    WebContext& operator=(WebContext&&) noexcept;
    ~WebContext();

    // Serves every address of the scheme from the server, as a secure,
    // CORS-enabled origin.
    void serve_scheme(const std::string& scheme, SchemeServer server);

    // Lets a WebDriver session drive the application under the given name; the
    // session's first window comes from the callback.
    using WindowForSession = std::function<AppWindow&()>;
    void allow_automation(const std::string& application_name, unsigned major, unsigned minor, unsigned patch,
                          WindowForSession window_for_session);

    // The toolkit's side, for the platform folder's own files.
    [[nodiscard]] Native& native() const { return *m_native; }

  private:
    explicit WebContext(std::unique_ptr<Native> native);

    std::unique_ptr<Native> m_native;
};

// Names the process as the desktop and the automation driver see it. Before
// the toolkit starts; main thread only.
void name_process(const std::string& program_name, const std::string& application_name);

// The toolkit's start and main loop, for the process's main function. Main thread only.
bool init_toolkit(int& argc, char**& argv);
void run_main_loop();
void quit_main_loop();

// Escapes text for use inside a URI component. Any thread.
std::string escape_uri_component(const std::string& text);

}  // namespace orv::platform
