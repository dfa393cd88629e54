#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "framework/geometry.h"

namespace nuvel::fw::gtk {

// How much later than the X server the desktop may see the same input.
inline constexpr std::chrono::milliseconds kSameInputSpread{60};

// Under XWayland the X server sees input only where it goes to an X window. Input the desktop saw
// later than any the X server saw (each as the time since, `x_idle` read first) went to a window
// of the compositor's own: the pointer is over one, or the keyboard is typing into one.
bool input_elsewhere(std::chrono::milliseconds x_idle, std::chrono::milliseconds desktop_idle);

// Whether the X server's pointer is where the pointer is. XWayland 22.1 does not always tell an X
// client that the pointer left its windows: it goes on reporting the last point it saw. Judged to
// have gone elsewhere, the pointer counts as unseen until the X server reports it moving again.
class PointerSight {
 public:
  // Main thread: input went where the X server does not see.
  void went_elsewhere();
  // Hit-test thread, with each reading of the X server's pointer.
  bool seen(Position at);

 private:
  std::mutex mutex_;
  std::optional<Position> last_;
  bool elsewhere_ = false;
};

}  // namespace nuvel::fw::gtk
