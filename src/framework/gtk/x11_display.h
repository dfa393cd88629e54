#pragma once

#include <gdk/gdk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/geometry.h"
#include "framework/result.h"

namespace nuvel::fw::gtk {

// Lets threads other than GDK's open Xlib connections of their own; before any other Xlib call.
void allow_xlib_threads();

// The pointer in root-window (physical) pixels, read over a display connection that belongs to
// the calling thread, so the hit-test thread never touches GDK's connection. Not seen while the
// pointer stands on the root window itself: under XWayland that is over no X window at all, where
// the server goes on answering the last point it saw.
Result<CursorReading> query_pointer(const std::string& display_name);

// Asks the window manager to announce the frame it will give `window` before the window is
// mapped; the answer arrives as a change of the property named by frame_extents_atom().
void request_frame_extents(GdkWindow* window);
GdkAtom frame_extents_atom();
// The frame's added width and height in physical pixels, once the window manager announced it.
std::optional<Size> frame_extents(GdkWindow* window);

// Calls `changed()` on the main loop whenever the window manager publishes another work area
// (_NET_WORKAREA of the root window): a panel's strut, or the screen's size after the monitors
// changed. GDK reports the monitors' own changes, not this one. Watches while it lives.
class WorkAreaWatch {
 public:
  WorkAreaWatch(GdkScreen* screen, std::function<void()> changed);
  ~WorkAreaWatch();
  WorkAreaWatch(const WorkAreaWatch&) = delete;
  WorkAreaWatch& operator=(const WorkAreaWatch&) = delete;

 private:
  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer self);

  GdkWindow* root_;
  unsigned long atom_;
  std::function<void()> changed_;
};

// How long since the X server last took input from any device (the SYNC extension's IDLETIME
// counter, main thread); none where the server keeps no such counter.
class XInputIdle {
 public:
  explicit XInputIdle(GdkDisplay* display);
  std::optional<std::chrono::milliseconds> read() const;

 private:
  GdkDisplay* display_;
  unsigned long counter_ = 0;  // none: 0
};

// The X server's current time, for requests that window managers check against user activity.
std::uint32_t server_time(GdkWindow* window);

}  // namespace nuvel::fw::gtk
