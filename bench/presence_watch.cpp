/*
 * Samples the screen on a background thread and records for each picture how much of it differs
 * from a given desktop colour. The thread uses its own X connection and shares only the list of
 * reads, under the mutex. Without a display or MIT-SHM it ends at once and the list stays empty.
 */
#include "presence_watch.h"

#include <cstdlib>
#include <memory>

#include "screen_area.h"

namespace nuvel::bench {
namespace {

using namespace std::chrono_literals;

// A channel off by more than this from the desktop's counts as drawn (dithering, filtering).
constexpr int kTolerance = 6;

// Against 0x203040, a pixel of 0x263040 is 6 off in one channel and still desktop; 0x273040 is 7
// off and drawn. The top byte is ignored.
bool is_desktop(std::uint32_t pixel, std::uint32_t desktop) {
  for (int shift : {0, 8, 16}) {
    int a = static_cast<int>((pixel >> shift) & 0xffu);
    int b = static_cast<int>((desktop >> shift) & 0xffu);
    if (std::abs(a - b) > kTolerance) return false;
  }
  return true;
}

}  // namespace

PresenceWatch::PresenceWatch(std::uint32_t desktop_rgb)
    : desktop_rgb_(desktop_rgb), thread_([this] { run(); }) {}

PresenceWatch::~PresenceWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void PresenceWatch::run() {
  std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display || !XShmQueryExtension(display.get())) return;
  nuvel::testing::ScreenArea picture(display.get());
  while (!stop_) {
    if (picture.take()) {
      Read read{Clock::now()};
      for (int y = 0; y < picture.height(); y += 2) {
        const std::uint32_t* row = picture.row(y);
        for (int x = 0; x < picture.width(); x += 2) {
          if (is_desktop(row[x], desktop_rgb_)) continue;
          read.drawn += 1;
          // Rows run downwards, so the last assignment leaves the lowest drawn row.
          read.bottom = y;
        }
      }
      std::lock_guard lock(mutex_);
      reads_.push_back(read);
    }
    std::this_thread::sleep_for(4ms);
  }
}

std::vector<PresenceWatch::Read> PresenceWatch::since(Clock::time_point from) const {
  std::lock_guard lock(mutex_);
  std::vector<Read> found;
  for (const Read& read : reads_) {
    if (read.at >= from) found.push_back(read);
  }
  return found;
}

}  // namespace nuvel::bench
