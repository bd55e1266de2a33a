#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/gobject.hpp"

namespace orv::platform {

// The one WebKit context every window's view shares, with WebKit's own
// storage inside the application's folders.
class WebContext {
  public:
    static WebContext create(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);

    [[nodiscard]] WebKitWebContext* get() const { return m_context.get(); }

    // Lets a WebDriver session drive the application under the given name; the
    // session's first window comes from the callback.
    using ViewForSession = std::function<WebKitWebView*()>;
    void allow_automation(const std::string& application_name, unsigned major, unsigned minor, unsigned patch,
                          ViewForSession view_for_session);

  private:
    explicit WebContext(GRef<WebKitWebContext> context) : m_context(std::move(context)) {}

    GRef<WebKitWebContext> m_context;
};

// The toolkit's start and main loop, for the process's main function.
bool init_toolkit(int& argc, char**& argv);
void run_main_loop();
void quit_main_loop();

}  // namespace orv::platform
