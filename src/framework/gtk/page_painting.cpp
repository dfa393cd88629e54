/*
 * Chooses how WebKit paints and presents pages through environment variables, which its web
 * processes inherit; the FALSE passed to g_setenv keeps a value that is already set.
 */
#include "framework/gtk/page_painting.h"

#include <glib.h>

#include <system_error>

namespace nuvel::fw::gtk {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code error;
  // A directory that cannot be opened yields no entries, so it counts as having no render node.
  for (const auto& entry : std::filesystem::directory_iterator(dri_dir, error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void paint_pages_on_cpu_without_gpu(const std::filesystem::path& dri_dir) {
  if (!has_gpu_render_node(dri_dir)) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void present_pages_without_compositor(bool composited) {
  if (!composited) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace nuvel::fw::gtk
