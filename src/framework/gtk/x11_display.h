#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <string>

#include "framework/geometry.h"
#include "framework/result.h"

namespace nuvel::fw::gtk {

// Lets threads other than GDK's open Xlib connections of their own; before any other Xlib call.
void allow_xlib_threads();

// The pointer in root-window (physical) pixels, read over a display connection that belongs to
// the calling thread, so the hit-test thread never touches GDK's connection.
Result<Position> query_pointer(const std::string& display_name);

// The X server's current time, for requests that window managers check against user activity.
std::uint32_t server_time(GdkWindow* window);

}  // namespace nuvel::fw::gtk
