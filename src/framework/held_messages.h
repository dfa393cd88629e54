#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/window_backend.h"

namespace nuvel::fw {

// What a page missed while it could not take messages (its document still loading, or its web
// process gone), for the document that takes over: every event addressed to its window, in
// order, and the latest of each event to all windows (one cursor position, one chat state, not
// the hundreds sent meanwhile). Answers are dropped: the document that asked is gone, and a new
// one numbers its calls afresh.
class HeldMessages {
 public:
  // Beyond this many the oldest go.
  static constexpr std::size_t kMostHeld = 256;

  void hold(PageMessage message);
  // The held texts in the order they came (a replaced broadcast takes its latest place); empties
  // the store.
  std::vector<std::string> take();
  bool empty() const { return held_.empty(); }

 private:
  std::vector<PageMessage> held_;
};

}  // namespace nuvel::fw
