#pragma once

#include <filesystem>

namespace nuvel::fw::gtk {

// Whether `dri_dir` offers a GPU render node (renderD*); without one Mesa draws GL in software.
bool has_gpu_render_node(const std::filesystem::path& dri_dir);

// Where GL is Mesa's software rasteriser, WebKit's GPU painting of page content compiles a new
// LLVM shader for each kind of element it first paints (over a second for the pet's chat launcher,
// which holds back her first frame), while Skia's CPU raster paints the same pixels at once. So
// without a render node the web processes paint on the CPU; WebGL and compositing stay on GL. A
// value the user set stays. Call before the first web view exists: the web processes read it once.
void paint_pages_on_cpu_without_gpu(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace nuvel::fw::gtk
