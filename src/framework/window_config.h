#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nuvel::fw {

// One window of the configuration. Sizes are logical pixels; the window system multiplies them
// by the monitor's scale factor.
struct WindowSpec {
  std::string label;
  std::string page;  // bundle path without the leading "/", e.g. "index.html"
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool resizable = true;
  bool focus = true;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool visible = true;
  bool center = false;
  // The page loads when the window is first shown, not when it is created: until then the window
  // has no web view, its group's web process need not run, and only events addressed to the
  // window wait for the page.
  bool defer_page = false;
  // Pages of windows that name the same group share one web process; a page whose process ends
  // takes only its own group's pages with it.
  std::string web_process;
  // Once the window, and every other of its group, has been hidden this long after it was shown,
  // the group's web process ends, giving back what its pages took while shown, unless a page
  // keeps it for the moment (WindowBackend::keep_page); each page loads again when its window is
  // next shown, with its session storage and what was sent to it meanwhile. None: the page stays
  // loaded.
  std::optional<std::chrono::seconds> release_hidden_after;
  // A held frame (WindowBackend::hold_frame) not released by then lets go by itself.
  std::chrono::milliseconds longest_held_frame{400};
  // The page is composited with GL, as a page animating over a transparent window needs. An opaque
  // page may be drawn on the CPU alone: its web process then holds no GL context or compositor
  // buffers, and a window shown for the first time paints at once. WebKit does not mix the two in
  // one web process: the windows of a group agree.
  bool accelerated_compositing = true;
};

}  // namespace nuvel::fw
