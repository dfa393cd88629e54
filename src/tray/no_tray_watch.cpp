/*
 * Decides at most once, from repeated looks and a supplied clock, whether a missing tray is worth
 * reporting.
 */
#include "tray/no_tray_watch.h"

#include <utility>

namespace nuvel {

NoTrayWatch::NoTrayWatch(Clock clock, std::chrono::milliseconds patience)
    : clock_(std::move(clock)), deadline_(clock_() + patience) {}

bool NoTrayWatch::tell_now(bool tray_shown) {
  if (!watching_) return false;
  // Tested before the deadline, so a tray first seen late still silences the notice.
  if (tray_shown) {
    watching_ = false;
    return false;
  }
  if (clock_() < deadline_) return false;
  watching_ = false;
  return true;
}

}  // namespace nuvel
