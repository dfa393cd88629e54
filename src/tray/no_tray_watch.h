#pragma once

#include <chrono>
#include <functional>

namespace nuvel {

// Whether to tell the user that no tray shows the icon, so that the menu is out of reach: once,
// when `patience` has passed since the watch began without a tray ever having shown it; never
// once a tray has shown it, and nothing more after telling, whatever the tray does later.
class NoTrayWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Long enough for a tray that runs to embed the icon or for a StatusNotifier host to answer.
  static constexpr std::chrono::milliseconds kPatience{5000};

  explicit NoTrayWatch(Clock clock, std::chrono::milliseconds patience = kPatience);

  // One look at the tray; true exactly when the user is to be told now.
  bool tell_now(bool tray_shown);
  // False once nothing is left to decide.
  bool watching() const { return watching_; }

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point deadline_;
  bool watching_ = true;
};

}  // namespace nuvel
