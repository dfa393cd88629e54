#pragma once

#include <chrono>
#include <deque>

namespace nuvel::fw {

// What becomes of a page whose web process ended without being asked to (a crash, WebKit ending
// a process it judged misbehaving, the memory limit): it loads again at once, unless it keeps
// doing so. A page that takes its process down each time it loads (a hostile frame it embeds,
// a driver fault) would otherwise reload without end; past the limit it waits for its window's
// next show, which the user asks for.
class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kMostReloads = 3;
  static constexpr std::chrono::seconds kReloadWindow{60};

  enum class Decision { reload_now, wait_for_show };

  // The decision for a crash at `now`; each reload_now counts against the limit.
  Decision after_crash(Clock::time_point now);

 private:
  std::deque<Clock::time_point> reloads_;  // the automatic reloads within kReloadWindow
};

}  // namespace nuvel::fw
