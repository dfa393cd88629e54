#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace nuvel::bench {

// What the screen of $DISPLAY shows over time, read by a thread of its own every 20 ms through
// MIT-SHM: how many pixels differ from the picture taken when the watch began (every second pixel
// of every second row is compared, which keeps the reads cheap beside the measured program).
class ScreenWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // Returns once the first picture is taken. With `keep_samples`, each read also keeps every
  // fourth pixel of every fourth row, for mostly_like_last_since.
  explicit ScreenWatch(bool keep_samples = false);
  ~ScreenWatch();
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  // Seconds from `start` to the first read that differed from the first picture by at least half
  // of what the latest read differs by, that is, to the moment most of what the screen shows now
  // appeared. None when the screen never changed or cannot be read.
  std::optional<double> mostly_shown_since(Clock::time_point start) const;

  // Seconds from `start` to the first read that already showed at least half of the changed
  // pixels (nearly) as the latest read shows them: a window shown blank and painted later counts
  // from its paint, not from its mapping. Needs `keep_samples`; none when nothing changed.
  std::optional<double> mostly_like_last_since(Clock::time_point start) const;

  // Ends the reads, so that they cost nothing while other figures are measured.
  void stop();

 private:
  struct Read {
    Clock::time_point at;
    long changed = 0;
    std::vector<std::uint32_t> sample;
  };

  void run(std::promise<void>& first_taken);

  const bool keep_samples_;
  std::vector<std::uint32_t> first_sample_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<Read> reads_;
  std::thread thread_;
};

}  // namespace nuvel::bench
