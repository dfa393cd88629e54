/*
 * Computes the chat's zoom, its panel's width and the window's place under the pet. Layouts are in
 * logical units, which the scale factor k turns into pixels, while rectangles are already in
 * pixels. The window has a fixed logical size and the panel is a narrower column centred in it, so
 * placement keeps the panel, not the window, inside the work area.
 */
#include "chat_window/chat_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvel {
namespace {

constexpr double kChatWidth = 560;
constexpr double kChatHeight = 380;
constexpr double kBottomGap = 56;

// Pixel arithmetic wraps like the window system's 32-bit integers.
std::int32_t add(std::int32_t a, std::int32_t b) {
  // Signed overflow is undefined, so the sum runs unsigned: 2147483647 + 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t round_px(double value) {
  // Casting NaN or an out-of-range double to an integer is undefined, hence this check and the two
  // limits below.
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(rounded);
}

ChatLayout derive_chat_layout(double requested_width) {
  double n = std::clamp(requested_width, 250.0, 560.0);
  // Below 380 the page is zoomed out instead of narrowed: 250 gives zoom 0.658 and width 380,
  // while 475 gives zoom 1 and width 475. The width is rounded to half units.
  double zoom = std::round(std::clamp(n / 380.0, 0.4, 1.0) * 1000.0) / 1000.0;
  double width = std::round(n / zoom * 2.0) * 0.5;
  return {zoom, width};
}

double usable_scale_factor(double scale_factor) {
  // place_chat_window divides by this result, so zero, negative and non-finite factors become 1.
  return std::isfinite(scale_factor) && scale_factor > 0 ? scale_factor : 1.0;
}

PixelRect anchored_box(const PixelRect& pet, const std::optional<LocalPetAnchor>& anchor) {
  if (!anchor) return pet;
  const LocalPetAnchor& a = *anchor;
  // The anchor holds fractions of the pet's box: with the pet at x 100 and 300 wide, an x of 0.25
  // gives 175.
  return {add(pet.x, round_px(a.x * pet.w)), add(pet.y, round_px(a.y * pet.h)),
          round_px(a.w * pet.w), round_px(a.h * pet.h)};
}

namespace {

std::int32_t panel_width(const ChatLayout& layout, double k) {
  // Width times zoom restores the requested width: 380 * 0.658 * 1 rounds to 250.
  return std::max(round_px(layout.width * layout.zoom * k), 1);
}

}  // namespace

PixelRect chat_panel_column(const PixelRect& chat, const ChatLayout& layout, double scale_factor) {
  std::int32_t pw = std::min(panel_width(layout, usable_scale_factor(scale_factor)), chat.w);
  return {add(chat.x, sub(chat.w, pw) / 2), chat.y, pw, chat.h};
}

ChatPlacement place_chat_window(const ChatPlacementInput& input) {
  const PixelRect target = anchored_box(input.pet, input.anchor);
  double k = usable_scale_factor(input.scale_factor);

  ChatPlacement placement;
  ChatLayout layout;
  if (input.layout) {
    layout = *input.layout;
  } else {
    // Back to logical units first; a 300 px target at k 1 asks for 354. The result is also handed
    // to the caller in derived_layout.
    layout = derive_chat_layout(target.w / k * 1.18);
    placement.derived_layout = layout;
  }

  std::int32_t cw = std::max(round_px(kChatWidth * k), 1);
  std::int32_t ch = std::max(round_px(kChatHeight * k), 1);
  std::int32_t pw = panel_width(layout, k);
  std::int32_t gap = round_px(kBottomGap * k);
  // How far the window's bottom may hang below the work area, growing as the zoom falls: 6 at zoom
  // 1, 31 at zoom 0.5, for k 1.
  std::int32_t margin = round_px((6 * layout.zoom + 56 * (1 - layout.zoom)) * k);
  placement.size = {static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch)};

  // With an empty target there is nothing to centre on; size and any derived layout are already
  // set for the caller.
  if (target.w <= 0 || target.h <= 0) {
    placement.position = {target.x, target.y};
    return placement;
  }

  // Truncates toward zero: -69 / 2 gives -34.
  std::int32_t panel_left = add(target.x, sub(target.w, pw) / 2);
  std::int32_t bottom = add(add(target.y, target.h), gap);
  std::int32_t top = sub(bottom, ch);
  if (input.work_area && input.work_area->w > 0 && input.work_area->h > 0) {
    const PixelRect& area = *input.work_area;
    std::int32_t right = add(area.x, area.w);
    std::int32_t centre = add(target.x, target.w / 2);
    // A target centred outside this area, or a panel too wide for it, is not held horizontally;
    // the bottom limit below still applies.
    if (area.x <= centre && centre <= right && pw <= area.w) {
      std::int32_t highest = sub(right, pw);
      if (panel_left < area.x) {
        panel_left = area.x;
      } else if (panel_left > highest) {
        panel_left = highest;
      }
    }
    std::int32_t area_bottom = add(area.y, area.h);
    // With a bottom of 1100, an area bottom of 1040, a margin of 23 and a height of 380, top
    // becomes 683.
    if (sub(bottom, margin) > area_bottom) top = sub(add(area_bottom, margin), ch);
  }
  // target.w, pw and cw are positive here, so halving truncates like floor.
  placement.position = {sub(add(panel_left, pw / 2), cw / 2), top};
  return placement;
}

}  // namespace nuvel
