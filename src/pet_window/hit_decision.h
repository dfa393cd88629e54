#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "framework/geometry.h"
#include "pet_window/hit_mask.h"

namespace nuvel {

// A non-sticky grid older than this no longer says where the character is.
inline constexpr std::chrono::nanoseconds kHitMaskStaleAfter = std::chrono::milliseconds(1500);

// Fresh: sticky, not older than kHitMaskStaleAfter, or stamped later than `now`.
bool hit_mask_fresh(const HitMask& mask, MonotonicTime now);

// Click-through of one window with the cursor at `cursor` (screen pixels) and the window at
// `window`: true lets clicks pass, false takes the mouse, none leaves the window as it is because
// the cursor is not over it.
std::optional<bool> decide_click_through(const HitMask& mask, const HitRect& window,
                                         fw::Position cursor, MonotonicTime now);

// The cells of the grid that take the mouse (and those the data lacks), as rectangles relative to
// a window of width x height, clipped to it: each rectangle holds exactly the pixels that
// decide_click_through maps to its cell.
std::vector<HitRect> taken_cells(const HitMask& mask, std::int32_t width, std::int32_t height);

// Where a window of width x height takes the mouse, as decide_click_through answers for each of
// its pixels: rectangles relative to the window, or none when that is everywhere.
std::optional<std::vector<HitRect>> taken_region(const HitMask& mask, std::int32_t width,
                                                 std::int32_t height, MonotonicTime now);

}  // namespace nuvel
