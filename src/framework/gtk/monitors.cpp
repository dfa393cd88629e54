/*
 * Reads GDK's monitors afresh on each call and turns their logical rectangles into physical ones.
 * The list and the primary monitor both go through describe_monitor, so a given monitor comes out
 * the same from either. The XWayland test reads the model names alone.
 */
#include "framework/gtk/monitors.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace nuvel::fw::gtk {
namespace {

// Position and size are both multiplied: 1920x1080 at (1920, 0) with scale 2 becomes 3840x2160 at
// (3840, 0). A negative size becomes 0 before the cast, which would otherwise wrap it to a huge
// unsigned number.
Rect physical(const GdkRectangle& logical, int scale) {
  return Rect{{logical.x * scale, logical.y * scale},
              {static_cast<std::uint32_t>(std::max(0, logical.width * scale)),
               static_cast<std::uint32_t>(std::max(0, logical.height * scale))}};
}

int index_of(GdkDisplay* display, GdkMonitor* monitor) {
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return i;
  }
  // A monitor the display does not list shares index 0 with the first one.
  return 0;
}

}  // namespace

Monitor describe_monitor(GdkDisplay* display, GdkMonitor* monitor) {
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry;
  GdkRectangle workarea;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  Rect bounds = physical(geometry, scale);
  const char* model = gdk_monitor_get_model(monitor);
  // The model may be null or empty, and the index then makes the name, as in "monitor 1".
  std::string name = model != nullptr && *model != '\0'
                         ? std::string(model)
                         : "monitor " + std::to_string(index_of(display, monitor));
  return Monitor{name, bounds.position, bounds.size, static_cast<double>(scale),
                 physical(workarea, scale)};
}

std::vector<Monitor> list_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  int count = gdk_display_get_n_monitors(display);
  monitors.reserve(count);
  for (int i = 0; i < count; ++i) {
    monitors.push_back(describe_monitor(display, gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

std::optional<Monitor> primary_monitor_of(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // A display can have monitors with none marked primary; the first then stands in, and only a
  // display without monitors gives none.
  if (primary == nullptr && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  if (primary == nullptr) return std::nullopt;
  return describe_monitor(display, primary);
}

bool is_xwayland(GdkDisplay* display) {
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
    // The null test comes first because a string_view must not be built from a null pointer.
    if (model != nullptr && std::string_view(model).starts_with("XWAYLAND")) return true;
  }
  return false;
}

}  // namespace nuvel::fw::gtk
