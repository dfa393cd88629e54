#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/geometry.h"
#include "framework/result.h"
#include "pet_window/hit_mask.h"

namespace nuvel {

// The cursor last sent as "global-mouse". The start position differs from every real one, so the
// first visible pass sends.
struct CursorBroadcast {
  fw::Position last_position{INT32_MIN, INT32_MIN};
  MonotonicTime last_time;
  bool last_seen = true;
};

// Due when the cursor moved, came into or went out of sight, or a whole second has passed (a
// clock going backwards counts as no time passed).
bool cursor_broadcast_due(const CursorBroadcast& broadcast, fw::CursorReading cursor,
                          MonotonicTime now);

// What the hit-test pass last asked of a window. Unknown follows a request that failed after it
// was handed over: the window may be in either state, so the next decision is asked again.
enum class ClickThrough : std::uint8_t { Unrecorded, TakesMouse, PassesThrough, Unknown };

// The click-through state asked of each window: written by the pass, and marked Unknown from the
// main thread when a request it handed over fails there.
class ClickThroughLedger {
 public:
  ClickThrough get(std::string_view label) const;
  void set(std::string_view label, ClickThrough state);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ClickThrough, std::less<>> states_;
};

enum class WindowPresence { Missing, Hidden, Visible };

// The desktop as one pass sees it.
class HitTestDesktop {
 public:
  virtual ~HitTestDesktop() = default;
  virtual Result<fw::CursorReading> read_cursor() = 0;
  // A visibility question that fails answers Hidden.
  virtual WindowPresence presence(std::string_view label) = 0;
  // The live outer rectangle; none when it cannot be read.
  virtual std::optional<HitRect> live_rect(std::string_view label) = 0;
  // Hands a click-through request over to the window's thread; false when it could not be.
  virtual bool request_click_through(std::string_view label, bool ignore) = 0;
  // "global-mouse" to every window; failures are not reported.
  virtual void broadcast_cursor(fw::CursorReading cursor) = 0;
  // Windows take input regions from their reports: the cursor no longer switches click-through.
  virtual bool shapes_input() = 0;
  // Hands the window's shaping from its report (shape_window) over to the window's thread.
  virtual void reshape(std::string_view label) = 0;
};

// One pass of the hit-test thread over the windows "pet" and "chat". Where windows take input
// regions, the reports set them as they come and the pass only notices a report going stale,
// which only time changes.
class HitTestPass {
 public:
  HitTestPass(HitTestDesktop& desktop, std::shared_ptr<const HitMaskMap> masks,
              std::shared_ptr<ClickThroughLedger> ledger);

  void run();

 private:
  void run_window(std::string_view label, fw::CursorReading cursor, MonotonicTime now);
  void apply(std::string_view label, bool ignore);
  void watch_freshness(std::string_view label, MonotonicTime now);

  HitTestDesktop& desktop_;
  std::shared_ptr<const HitMaskMap> masks_;
  std::shared_ptr<ClickThroughLedger> ledger_;
  CursorBroadcast broadcast_;
  // Whether each shaped window's report was fresh at the last pass.
  std::map<std::string, bool, std::less<>> fresh_;
};

}  // namespace nuvel
