#include "pet_window/hit_decision.h"

#include <algorithm>
#include <cstdint>

namespace nuvel {

bool hit_mask_fresh(const HitMask& mask, MonotonicTime now) {
  if (mask.sticky || mask.updated_at > now) return true;
  return now - mask.updated_at <= kHitMaskStaleAfter;
}

std::optional<bool> decide_click_through(const HitMask& mask, const HitRect& window,
                                         fw::Position cursor, MonotonicTime now) {
  const bool fresh = hit_mask_fresh(mask, now);
  // A stale report's press no longer counts: a page that stopped reporting mid-drag must not
  // hold the whole window for ever.
  if (mask.interacting && fresh) return false;
  if (window.w <= 0 || window.h <= 0) return false;

  // 64-bit throughout: screen coordinates near the 32-bit limits must not wrap.
  const std::int64_t rx0 = std::int64_t{cursor.x} - window.x;
  const std::int64_t ry0 = std::int64_t{cursor.y} - window.y;
  if (rx0 < 0 || ry0 < 0 || rx0 >= window.w || ry0 >= window.h) return std::nullopt;

  const HitRect region = mask.region.value_or(HitRect{0, 0, window.w, window.h});
  const std::int64_t rx = rx0 - region.x;
  const std::int64_t ry = ry0 - region.y;
  if (rx < 0 || ry < 0 || rx >= region.w || ry >= region.h) return true;

  if (!fresh) return false;
  if (mask.cols == 0 || mask.rows == 0) return false;

  // Here 0 <= rx < region.w and 0 <= ry < region.h, so nothing below is negative.
  const std::uint64_t cols = mask.cols;
  const std::uint64_t rows = mask.rows;
  const std::uint64_t column = std::min(
      cols - 1, static_cast<std::uint64_t>(rx) * cols / static_cast<std::uint64_t>(region.w));
  const std::uint64_t row = std::min(
      rows - 1, static_cast<std::uint64_t>(ry) * rows / static_cast<std::uint64_t>(region.h));
  const std::uint64_t index = row * cols + column;
  if (index >= mask.data.size()) return false;
  return mask.data[index] == 0;
}

}  // namespace nuvel
