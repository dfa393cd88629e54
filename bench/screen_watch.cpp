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

}  // namespace

ScreenWatch::ScreenWatch() {
  std::promise<void> first_taken;
  std::future<void> taken = first_taken.get_future();
  thread_ = std::thread([this, promise = std::move(first_taken)]() mutable { run(promise); });
  taken.wait();
}

ScreenWatch::~ScreenWatch() { stop(); }

void ScreenWatch::stop() {
  stop_ = true;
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
  first_taken.set_value();
  if (!readable) return;
  while (!stop_) {
    if (now.take()) {
      Read read{Clock::now(), changed_pixels(first, now)};
      std::lock_guard lock(mutex_);
      reads_.push_back(read);
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<double> ScreenWatch::mostly_shown_since(Clock::time_point start) const {
  std::lock_guard lock(mutex_);
  if (reads_.empty() || reads_.back().changed == 0) return std::nullopt;
  const long half = (reads_.back().changed + 1) / 2;
  for (const Read& read : reads_) {
    if (read.changed >= half) return std::chrono::duration<double>(read.at - start).count();
  }
  return std::nullopt;
}

}  // namespace nuvel::bench
