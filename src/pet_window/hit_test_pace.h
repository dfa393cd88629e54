#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace nuvel {

// How often the hit-test pass runs: one period after another while someone can see the screen,
// none while nobody can (no click can reach a window nobody sees, and each pass wakes the X
// server and, once a second, every page). Seen again, a waiting thread goes on at once, so
// click-through follows the pointer from the first moment.
class HitTestPace {
 public:
  explicit HitTestPace(std::chrono::milliseconds period) : period_(period) {}

  // Any thread.
  void set_unseen(bool unseen);

  // The hit-test thread, before each pass: one period on the monotonic clock (a wall-clock jump
  // cannot stretch or skip it), and then for as long as nobody can see the screen.
  void wait();

 private:
  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable seen_;
  bool unseen_ = false;
};

}  // namespace nuvel
