#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/uri_scheme.hpp"

namespace orv::platform {

// The toolkit half, defined in native.hpp.
struct NativeWebContext;

// The one web context every window's view shares, with the toolkit's own
// storage inside the application's folders, made when first used. Every call
// is main thread only.
class WebContext {
  public:
    static WebContext create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
    WebContext(WebContext&&) noexcept;
    WebContext& operator=(WebContext&&) noexcept;
    ~WebContext();

    // Serves every address of the scheme from the server, as a secure,
    // CORS-enabled origin.
    void serve_scheme(const std::string& scheme, SchemeServer server);

    // The toolkit's side, for the platform folder's own files.
    [[nodiscard]] NativeWebContext& native() const { return *m_native; }

  private:
    explicit WebContext(std::unique_ptr<NativeWebContext> native);

    std::unique_ptr<NativeWebContext> m_native;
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
