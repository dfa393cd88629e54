/*
 * Records on a background thread how far the screen has moved from its first picture, and works
 * out afterwards when most of that change appeared. The reads collect in a list under a mutex.
 * Both queries treat the latest read as the final state and search for the first one close enough
 * to it, so their answers can shift while reads still come in.
 */
#include "screen_watch.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

#include "screen_area.h"

namespace nuvel::bench {
namespace {

using namespace std::chrono_literals;

using nuvel::testing::ScreenArea;

long changed_pixels(const ScreenArea& before, const ScreenArea& now) {
  long changed = 0;
  for (int y = 0; y < now.height(); y += 2) {
    const std::uint32_t* a = before.row(y);
    const std::uint32_t* b = now.row(y);
    for (int x = 0; x < now.width(); x += 2) changed += ((a[x] ^ b[x]) & 0xffffffu) != 0;
  }
  return changed;
}

// Pictures of equal size give samples that match index by index, which mostly_like_last_since
// relies on. A 1920 x 1080 screen gives 480 x 270 = 129600 values per read.
std::vector<std::uint32_t> sample_of(const ScreenArea& picture) {
  std::vector<std::uint32_t> sample;
  for (int y = 0; y < picture.height(); y += 4) {
    const std::uint32_t* row = picture.row(y);
    for (int x = 0; x < picture.width(); x += 4) sample.push_back(row[x] & 0xffffffu);
  }
  return sample;
}

}  // namespace

ScreenWatch::ScreenWatch(bool keep_samples) : keep_samples_(keep_samples) {
  std::promise<void> first_taken;
  std::future<void> taken = first_taken.get_future();
  thread_ = std::thread([this, promise = std::move(first_taken)]() mutable { run(promise); });
  // Whatever the caller does next is compared with a picture taken before it. run fulfils the
  // promise without a display too, or this wait would not end.
  taken.wait();
}

ScreenWatch::~ScreenWatch() { stop(); }

void ScreenWatch::stop() {
  stop_ = true;
  // After a first join the thread is no longer joinable, so the destructor may follow an explicit
  // stop.
  if (thread_.joinable()) thread_.join();
}

void ScreenWatch::run(std::promise<void>& first_taken) {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) {
    first_taken.set_value();
    return;
  }
  ScreenArea first(display.get());
  ScreenArea now(display.get());
  bool readable = first.take();
  // Written before the promise is fulfilled, so the constructor returns only once the sample is
  // complete and no query can meet it half filled.
  if (readable && keep_samples_) first_sample_ = sample_of(first);
  first_taken.set_value();
  if (!readable) return;
  while (!stop_) {
    if (now.take()) {
      Read read{Clock::now(), changed_pixels(first, now),
                keep_samples_ ? sample_of(now) : std::vector<std::uint32_t>{}};
      std::lock_guard lock(mutex_);
      reads_.push_back(read);
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<double> ScreenWatch::mostly_shown_since(Clock::time_point start) const {
  std::lock_guard lock(mutex_);
  // A screen that has gone back to its first picture by the latest read also gives none.
  if (reads_.empty() || reads_.back().changed == 0) return std::nullopt;
  // Rounded up: 5 changed pixels need 3, and 1 needs 1, so a read without any change never
  // qualifies.
  const long half = (reads_.back().changed + 1) / 2;
  for (const Read& read : reads_) {
    if (read.changed >= half) return std::chrono::duration<double>(read.at - start).count();
  }
  return std::nullopt;
}

std::optional<double> ScreenWatch::mostly_like_last_since(Clock::time_point start) const {
  std::lock_guard lock(mutex_);
  if (reads_.empty() || first_sample_.empty()) return std::nullopt;
  const std::vector<std::uint32_t>& last = reads_.back().sample;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < last.size() && i < first_sample_.size(); ++i) {
    if (first_sample_[i] != last[i]) changed.push_back(i);
  }
  if (changed.empty()) return std::nullopt;
  // Within a few steps of each channel: a page fading its cards in over its own background has
  // painted; a blank view or the desktop behind it has not.
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
      int difference =
          static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu);
      // 0x80 and 0x98 are 24 apart and still near; 0x80 and 0x99 are not.
      if (difference > 24 || difference < -24) return false;
    }
    return true;
  };
  for (const Read& read : reads_) {
    std::size_t alike = 0;
    for (std::size_t i : changed) alike += near(read.sample[i], last[i]);
    // Of 5 changed pixels, 3 alike suffice (6 >= 5) and 2 do not (4 < 5). The latest read matches
    // itself, so the search ends there at the latest.
    if (alike * 2 >= changed.size()) return std::chrono::duration<double>(read.at - start).count();
  }
  return std::nullopt;
}

}  // namespace nuvel::bench
