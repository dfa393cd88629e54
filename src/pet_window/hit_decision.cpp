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

namespace {

// The part of the window a grid covers, clipped to the window; none when nothing of it is inside.
std::optional<HitRect> covered_part(const HitRect& region, std::int32_t width,
                                    std::int32_t height) {
  const std::int64_t x0 = std::max<std::int64_t>(0, region.x);
  const std::int64_t y0 = std::max<std::int64_t>(0, region.y);
  const std::int64_t x1 = std::min<std::int64_t>(width, std::int64_t{region.x} + region.w);
  const std::int64_t y1 = std::min<std::int64_t>(height, std::int64_t{region.y} + region.h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return HitRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                 static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

// The first pixel offset of cell `index` of `count` over `length` pixels: the pixel p lies in cell
// floor(p x count / length), so cell i starts at ceil(i x length / count).
std::int64_t cell_start(std::uint64_t index, std::uint64_t count, std::int64_t length) {
  return static_cast<std::int64_t>((index * static_cast<std::uint64_t>(length) + count - 1) /
                                   count);
}

}  // namespace

std::vector<HitRect> taken_cells(const HitMask& mask, std::int32_t width, std::int32_t height) {
  const HitRect region = mask.region.value_or(HitRect{0, 0, width, height});
  const std::optional<HitRect> inside = covered_part(region, width, height);
  if (!inside || region.w <= 0 || region.h <= 0) return {};
  if (mask.cols == 0 || mask.rows == 0) return {*inside};
  const std::uint64_t cols = mask.cols;
  const std::uint64_t rows = mask.rows;
  const auto taken = [&](std::uint64_t row, std::uint64_t column) {
    const std::uint64_t index = row * cols + column;
    return index >= mask.data.size() || mask.data[index] != 0;
  };
  std::vector<HitRect> rects;
  // Cells past the region's pixels (more cells than pixels) hold none and are skipped.
  for (std::uint64_t row = 0; row < rows; ++row) {
    const std::int64_t top = region.y + cell_start(row, rows, region.h);
    const std::int64_t bottom = region.y + cell_start(row + 1, rows, region.h);
    const std::int64_t y0 = std::max<std::int64_t>(top, inside->y);
    const std::int64_t y1 = std::min<std::int64_t>(bottom, std::int64_t{inside->y} + inside->h);
    if (y1 <= y0) continue;
    for (std::uint64_t column = 0; column < cols;) {
      if (!taken(row, column)) {
        ++column;
        continue;
      }
      std::uint64_t end = column + 1;
      while (end < cols && taken(row, end)) ++end;
      const std::int64_t x0 =
          std::max<std::int64_t>(region.x + cell_start(column, cols, region.w), inside->x);
      const std::int64_t x1 = std::min<std::int64_t>(region.x + cell_start(end, cols, region.w),
                                                     std::int64_t{inside->x} + inside->w);
      if (x1 > x0) {
        rects.push_back(HitRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                                static_cast<std::int32_t>(x1 - x0),
                                static_cast<std::int32_t>(y1 - y0)});
      }
      column = end;
    }
  }
  return rects;
}

std::optional<std::vector<HitRect>> taken_region(const HitMask& mask, std::int32_t width,
                                                 std::int32_t height, MonotonicTime now) {
  const bool fresh = hit_mask_fresh(mask, now);
  if ((mask.interacting && fresh) || width <= 0 || height <= 0) return std::nullopt;
  if (fresh) return taken_cells(mask, width, height);
  // A stale grid no longer says where inside its region: all of the region takes the mouse.
  const std::optional<HitRect> inside =
      covered_part(mask.region.value_or(HitRect{0, 0, width, height}), width, height);
  if (!inside) return std::vector<HitRect>{};
  return std::vector<HitRect>{*inside};
}

}  // namespace nuvel
