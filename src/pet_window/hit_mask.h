#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nuvel {

using MonotonicTime = std::chrono::steady_clock::time_point;
using MonotonicClock = std::function<MonotonicTime()>;

// Physical pixels: screen coordinates for a window rectangle, window-relative for a region.
struct HitRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const HitRect&) const = default;
};

// One window's latest click-through report.
struct HitMask {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  // Row by row from the top; non-zero takes the mouse. Its length need not be cols x rows.
  std::vector<std::uint8_t> data;
  // A press or drag is under way on the page.
  bool interacting = false;
  // As the page last reported it; used only when the live rectangle cannot be read.
  HitRect win_rect;
  // Never goes stale: valid until replaced.
  bool sticky = false;
  // The part of the window the grid covers; none = the whole window.
  std::optional<HitRect> region;
  // What the page draws, to the pixel, where the desktop cannot blend transparent pixels;
  // window-relative, physical pixels. None when the page sent no outline.
  std::optional<std::vector<HitRect>> outline;
  MonotonicTime updated_at;
};

// One `update_hit_mask` call, as read from its arguments.
struct HitMaskUpdate {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint8_t> data;
  bool interacting = false;
  HitRect win_rect;
  std::optional<std::string> label;
  std::optional<bool> sticky;
  std::optional<std::int32_t> region_x;
  std::optional<std::int32_t> region_y;
  std::optional<std::int32_t> region_w;
  std::optional<std::int32_t> region_h;
  std::optional<std::vector<HitRect>> outline;

  // The key in the map: the given label, else "pet".
  std::string_view key() const { return label ? std::string_view(*label) : "pet"; }
};

// The grids of the pet and chat pages, by window label (byte for byte). Written by
// `update_hit_mask` on the main thread, read by the hit-test thread; both stamp and judge ages on
// the clock kept here.
class HitMaskMap {
 public:
  explicit HitMaskMap(MonotonicClock clock = &std::chrono::steady_clock::now)
      : clock_(std::move(clock)) {}

  MonotonicTime now() const { return clock_(); }

  // Creates the label's entry on its first report; moves the cells in, no copy under the lock.
  void upsert(HitMaskUpdate update);

  // Runs `read` on the label's entry under the lock and answers its result; none when the label
  // has no entry. `read` must not touch a window, emit or lock anything else.
  template <class Read>
  auto read(std::string_view label, Read&& read) const
      -> std::optional<decltype(read(std::declval<const HitMask&>()))> {
    std::lock_guard lock(mutex_);
    auto found = masks_.find(label);
    if (found == masks_.end()) return std::nullopt;
    return read(found->second);
  }

 private:
  MonotonicClock clock_;
  mutable std::mutex mutex_;
  std::map<std::string, HitMask, std::less<>> masks_;
};

}  // namespace nuvel
