#pragma once

#include <chrono>
#include <optional>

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

}  // namespace nuvel
