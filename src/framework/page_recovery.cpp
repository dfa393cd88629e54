/*
 * Keeps the times of recent automatic reloads in order, oldest first, and grants another while
 * fewer than the limit remain.
 */
#include "framework/page_recovery.h"

namespace nuvel::fw {

CrashRecovery::Decision CrashRecovery::after_crash(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= kReloadWindow) reloads_.pop_front();
  // Crashes at 0, 10 and 20 s reload, one at 30 s waits; waiting is not recorded.
  if (reloads_.size() >= static_cast<std::size_t>(kMostReloads)) return Decision::wait_for_show;
  reloads_.push_back(now);
  return Decision::reload_now;
}

}  // namespace nuvel::fw
