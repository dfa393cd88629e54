/*
 * Finds a spot for an auxiliary window next to the rectangles that would otherwise cover it. Those
 * with an area are merged into one bounding box, and the room left on its four sides inside the
 * work area is measured. The sides are then tried in order, first for the full window, then for a
 * shrunken one, and failing both the window goes against an edge and may overlap. Positions are
 * worked out in 64 bits and narrowed by to_px at the end.
 */
#include "chat_window/auxiliary_placement.h"

#include <algorithm>
#include <array>

namespace nuvel {
namespace {

// Edges as 64-bit numbers: rectangles near the 32-bit limits must not wrap here.
struct Box {
  std::int64_t left, top, right, bottom;

  explicit Box(const PixelRect& r)
      : left(r.x), top(r.y), right(std::int64_t{r.x} + r.w), bottom(std::int64_t{r.y} + r.h) {}

  // Strict comparisons: boxes that merely share an edge do not overlap.
  bool overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
  void extend(const Box& other) {
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
  }
};

// `start` moved so that `length` from it stays within [low, high]; the low edge wins when the
// length does not fit.
std::int64_t hold_within(std::int64_t start, std::int64_t length, std::int64_t low,
                         std::int64_t high) {
  // Start 900 with length 300 in 0 to 1000 gives 700; with length 1200 the upper limit becomes
  // -200, so low wins and gives 0.
  return std::max(low, std::min(start, high - length));
}

std::int32_t to_px(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

struct Side {
  std::int64_t room;
  bool beside;  // left or right of what is avoided, else above or below
  bool after;   // right or below
};

}  // namespace

std::optional<AuxiliaryPlacement> place_auxiliary_window(const AuxiliaryPlacementInput& input) {
  if (!input.work_area || input.work_area->w <= 0 || input.work_area->h <= 0) return std::nullopt;
  std::vector<Box> avoid;
  for (const PixelRect& rect : input.avoid) {
    if (rect.w > 0 && rect.h > 0) avoid.emplace_back(rect);
  }
  if (avoid.empty()) return std::nullopt;
  if (input.shown_at) {
    const Box shown(*input.shown_at);
    // Tested against each box rather than their union, so a window standing in an empty corner of
    // the union stays put.
    if (std::ranges::none_of(avoid, [&](const Box& b) { return b.overlaps(shown); }))
      return std::nullopt;
  }

  Box covered = avoid.front();
  for (const Box& box : avoid) covered.extend(box);
  const Box area(*input.work_area);
  const std::int64_t gap = input.gap;

  // The window of w x h on `side`, centred on what it avoids along the other axis.
  auto place = [&](const Side& side, std::int64_t w, std::int64_t h) {
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (side.beside) {
      x = side.after ? covered.right + gap : covered.left - gap - w;
      y = hold_within((covered.top + covered.bottom - h) / 2, h, area.top, area.bottom);
    } else {
      x = hold_within((covered.left + covered.right - w) / 2, w, area.left, area.right);
      y = side.after ? covered.bottom + gap : covered.top - gap - h;
    }
    return fw::Position{to_px(x), to_px(y)};
  };

  const std::int64_t w = input.window.width;
  const std::int64_t h = input.window.height;
  // Room is negative where the union reaches past the work area. With an area of 0 to 1920, a
  // union of 800 to 1100 and a gap of 10, right has 810 and left 790, so right is tried first.
  const Side right{area.right - covered.right - gap, true, true};
  const Side left{covered.left - gap - area.left, true, false};
  const Side below{area.bottom - covered.bottom - gap, false, true};
  const Side above{covered.top - gap - area.top, false, false};
  const bool right_first = right.room >= left.room;
  // Left and right come before below and above even when those have more room; ties go to right
  // and below.
  const std::array<Side, 4> sides{right_first ? right : left, right_first ? left : right,
                                  below.room >= above.room ? below : above,
                                  below.room >= above.room ? above : below};

  for (const Side& side : sides) {
    if (side.room >= (side.beside ? w : h))
      return AuxiliaryPlacement{place(side, w, h), std::nullopt};
  }
  if (input.min_size) {
    for (const Side& side : sides) {
      const std::int64_t least = side.beside ? input.min_size->width : input.min_size->height;
      // The full length fitted nowhere, so the room is shorter than it; the window shrinks along
      // this axis and keeps its other length.
      if (side.room < least) continue;
      const fw::Size fitted{static_cast<std::uint32_t>(side.beside ? side.room : w),
                            static_cast<std::uint32_t>(side.beside ? h : side.room)};
      return AuxiliaryPlacement{place(side, fitted.width, fitted.height), fitted};
    }
  }
  // hold_within brings a window wider than the work area back to the left edge.
  const std::int64_t edge_x = right_first ? area.right - w : area.left;
  return AuxiliaryPlacement{fw::Position{to_px(hold_within(edge_x, w, area.left, area.right)),
                                         to_px(hold_within((covered.top + covered.bottom - h) / 2,
                                                           h, area.top, area.bottom))},
                            std::nullopt};
}

}  // namespace nuvel
