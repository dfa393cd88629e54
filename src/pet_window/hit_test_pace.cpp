/*
 * Sleeps one period, then blocks while unseen; the flag changes under the mutex so no wake-up is
 * missed.
 */
#include "pet_window/hit_test_pace.h"

#include <thread>

namespace nuvel {

void HitTestPace::set_unseen(bool unseen) {
  {
    std::lock_guard lock(mutex_);
    unseen_ = unseen;
  }
  if (!unseen) seen_.notify_all();
}

void HitTestPace::wait() {
  std::this_thread::sleep_for(period_);
  std::unique_lock lock(mutex_);
  seen_.wait(lock, [this] { return !unseen_; });
}

}  // namespace nuvel
