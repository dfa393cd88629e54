#pragma once

#include <chrono>
#include <optional>

namespace nuvel::fw::gtk {

// X11 applies moves and resizes asynchronously: until the window manager reports the requested
// value (or gives up on it), the request is the truth a caller should read back.
template <class T>
class PendingValue {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPatience{1000};

  void request(T value, Clock::time_point now) {
    value_ = value;
    since_ = now;
  }

  // The value to report when the window system reports `actual` at `now`.
  T reconcile(T actual, Clock::time_point now) {
    if (!value_) return actual;
    if (actual == *value_ || now - since_ >= kPatience) {
      value_.reset();
      return actual;
    }
    return *value_;
  }

  const std::optional<T>& pending() const { return value_; }

 private:
  std::optional<T> value_;
  Clock::time_point since_{};
};

}  // namespace nuvel::fw::gtk
