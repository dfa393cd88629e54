#pragma once

#include <filesystem>

namespace nuvel::fw::gtk {

// Whether `dri_dir` offers a GPU render node (renderD*); without one Mesa draws GL in software.
bool has_gpu_render_node(const std::filesystem::path& dri_dir);

// Where GL is Mesa's software rasteriser, WebKit's GPU painting of page content compiles a new
// LLVM shader for each kind of element it first paints (over a second for the pet's chat launcher,
// which holds back her first frame), and each page's painting threads keep their own GL context
// whose textures llvmpipe holds in plain memory (about 120 MB more after a use session). Skia's
// CPU raster paints the same content at once, but for a little of the antialiasing of shape
// edges. So without a render node the web processes paint on the CPU; WebGL and compositing stay
// on GL. A value the user set stays. Call before the first web view exists: the web processes
// read it once.
void paint_pages_on_cpu_without_gpu(const std::filesystem::path& dri_dir = "/dev/dri");

// WebKit hands its frames to the window as DMA-BUF buffers, which an X screen without a
// compositing manager never shows: the window stays black where the page draws. On such a
// screen the frames come over shared memory instead, which shows there. The choice holds for the
// run, so a compositor that starts later blends frames that came the slower way. A value the user
// set stays. Call after GDK is open and before the first web view exists.
void present_pages_without_compositor(bool composited);

}  // namespace nuvel::fw::gtk
