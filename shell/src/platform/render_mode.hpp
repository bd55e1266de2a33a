#pragma once

#include <filesystem>

namespace orv::platform {

// Without a GPU, the web views' GPU rasteriser runs on a software GL driver that
// compiles its shaders on the processor, which costs far more than drawing on
// the processor directly. Chooses the latter on such a machine, unless the
// environment already says which to use. Must run before the first web view,
// on the main thread, before any other thread starts (it sets the environment).
void prefer_processor_drawing_without_gpu(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace orv::platform
