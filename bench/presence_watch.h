#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace nuvel::bench {

// What the screen of $DISPLAY shows of a program over a plain desktop, read every few
// milliseconds by a thread of its own through MIT-SHM: how many pixels are not the desktop's
// colour (every second pixel of every second row), and the lowest row that has one. A frame in
// which a window showed nothing, or showed its picture displaced, stands out among the reads.
class PresenceWatch {
 public:
  using Clock = std::chrono::steady_clock;
  struct Read {
    Clock::time_point at;
    long drawn = 0;
    int bottom = -1;  // none drawn: -1
  };

  explicit PresenceWatch(std::uint32_t desktop_rgb);
  ~PresenceWatch();
  PresenceWatch(const PresenceWatch&) = delete;
  PresenceWatch& operator=(const PresenceWatch&) = delete;

  // The reads taken at or after `from`, in order.
  std::vector<Read> since(Clock::time_point from) const;

 private:
  void run();

  std::uint32_t desktop_rgb_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Read> reads_;
  std::thread thread_;
};

}  // namespace nuvel::bench
