#include "platform/render_mode.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace orv::platform {
namespace {

// A GPU render node: "renderD128" and so on.
bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(dri_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

}  // namespace

void prefer_processor_drawing_without_gpu(const std::filesystem::path& dri_folder) {
    if (has_render_node(dri_folder)) return;
    // Not overwritten: whoever set it knows this machine better.
    setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace orv::platform
