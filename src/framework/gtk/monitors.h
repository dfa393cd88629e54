#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "framework/geometry.h"

namespace nuvel::fw::gtk {

// GDK works in logical pixels; these answer physical ones (logical times the integer scale).
Monitor describe_monitor(GdkDisplay* display, GdkMonitor* monitor);
std::vector<Monitor> list_monitors(GdkDisplay* display);
std::optional<Monitor> primary_monitor_of(GdkDisplay* display);
// The X server is XWayland, which names its outputs XWAYLAND0, XWAYLAND1, ...
bool is_xwayland(GdkDisplay* display);

}  // namespace nuvel::fw::gtk
