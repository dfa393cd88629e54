#pragma once

#include <chrono>
#include <optional>
#include <span>

namespace nuvel::fw {

// One window of a group whose pages share a web process, as the release decision sees it.
struct ReleasableWindow {
  using Clock = std::chrono::steady_clock;

  bool visible = false;
  bool page_loaded = false;        // its page is loaded or loading in the group's process
  bool shown_since_load = false;   // the window was on screen since its page last loaded
  bool loaded_ahead = false;       // its page loaded ahead of a show that has not come yet
  Clock::time_point hidden_since;  // meaningful while not visible
  // How long the window stays hidden before its page may give its process back; none: never.
  std::optional<Clock::duration> release_after;
  bool kept = false;  // its page keeps the process for work still under way
};

// When the group's web process may end, so that what the pages took while shown (their DOM,
// pictures, compositor buffers) goes with it: once every window is hidden, at least one page was
// shown since it loaded or loaded ahead of a show, and each loaded page's window has been hidden
// for its own delay (a page loaded ahead counts from then). None while that cannot come without a
// change: a window shown, a page that keeps its process (by its window's setting or for the
// moment), or nothing used or asked for since it loaded.
std::optional<ReleasableWindow::Clock::time_point> release_time(
    std::span<const ReleasableWindow> windows);

}  // namespace nuvel::fw
