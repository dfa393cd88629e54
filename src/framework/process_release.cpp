/*
 * Folds the windows of a group into the latest of their release times, and gives up at the first
 * window that rules a release out.
 */
#include "framework/process_release.h"

#include <algorithm>

namespace nuvel::fw {

std::optional<ReleasableWindow::Clock::time_point> release_time(
    std::span<const ReleasableWindow> windows) {
  std::optional<ReleasableWindow::Clock::time_point> due;
  bool used = false;
  for (const ReleasableWindow& window : windows) {
    if (window.visible) return std::nullopt;
    if (!window.page_loaded) continue;
    if (!window.release_after || window.kept) return std::nullopt;
    used = used || window.shown_since_load || window.loaded_ahead;
    auto at = window.hidden_since + *window.release_after;
    // Due at 40 s and at 25 s gives 40 s.
    due = due ? std::max(*due, at) : at;
  }
  if (!used) return std::nullopt;
  return due;
}

}  // namespace nuvel::fw
