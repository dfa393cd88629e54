/*
 * Compares idle times to find input the X server missed, and keeps the resulting doubt about its
 * pointer under a lock shared by two threads.
 */
#include "framework/gtk/pointer_sight.h"

namespace nuvel::fw::gtk {

bool input_elsewhere(std::chrono::milliseconds x_idle, std::chrono::milliseconds desktop_idle) {
  // Idle times of 500 and 100 ms give true (500 > 160); 150 and 100 give false.
  return x_idle > desktop_idle + kSameInputSpread;
}

void PointerSight::went_elsewhere() {
  std::lock_guard lock(mutex_);
  elsewhere_ = true;
}

bool PointerSight::seen(Position at) {
  std::lock_guard lock(mutex_);
  // The first reading differs from the empty last_, so it counts as movement.
  if (last_ != at) {
    last_ = at;
    elsewhere_ = false;
  }
  return !elsewhere_;
}

}  // namespace nuvel::fw::gtk
