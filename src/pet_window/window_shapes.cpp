/*
 * Turns a window's click-through report from the HitMaskMap into native regions. shape_window
 * measures the window, computes the rectangles inside the map's read callback, and applies them
 * only once the callback has returned. The returned mode tells the caller what took effect.
 */
#include "pet_window/window_shapes.h"

#include <optional>
#include <utility>
#include <vector>

#include "pet_window/hit_decision.h"
#include "pet_window/hit_mask.h"

namespace nuvel {
namespace {

// Keeps an absent region absent, so that it stays distinct from a region with no rectangles.
std::optional<std::vector<fw::Rect>> to_rects(const std::optional<std::vector<HitRect>>& region) {
  if (!region) return std::nullopt;
  std::vector<fw::Rect> rects;
  rects.reserve(region->size());
  for (const HitRect& r : *region) {
    // Must come before the casts to unsigned, where a width of -1 would become 4294967295.
    if (r.w <= 0 || r.h <= 0) continue;
    rects.push_back(fw::Rect{fw::Position{r.x, r.y}, fw::Size{static_cast<std::uint32_t>(r.w),
                                                              static_cast<std::uint32_t>(r.h)}});
  }
  return rects;
}

struct Shapes {
  std::optional<std::vector<HitRect>> input;
  std::vector<HitRect> drawn;
};

}  // namespace

WindowShaping shape_window(fw::App& app, std::string_view label) {
  if (!app.supports_input_regions()) return WindowShaping::Unshaped;
  const std::optional<fw::Window> window = app.find_window(label);
  if (!window) return WindowShaping::Unshaped;
  const Result<fw::Size> live = window->inner_size();
  const Result<bool> composited = window->is_composited();
  // A failed query counts as composited: only a definite "no" gets the window an outline.
  const bool outlined = composited && !*composited;
  const HitMaskMap& masks = app.state<HitMaskMap>();
  const MonotonicTime now = masks.now();
  std::optional<Shapes> shapes = masks.read(label, [&](const HitMask& mask) {
    // The live size wins over the reported one, which may predate a resize.
    const std::int32_t width = live ? static_cast<std::int32_t>(live->width) : mask.win_rect.w;
    const std::int32_t height = live ? static_cast<std::int32_t>(live->height) : mask.win_rect.h;
    Shapes found{taken_region(mask, width, height, now), {}};
    if (outlined) found.drawn = mask.outline ? *mask.outline : taken_cells(mask, width, height);
    return found;
  });
  if (!shapes) return WindowShaping::Unshaped;
  (void)window->set_input_region(to_rects(shapes->input));
  (void)window->set_shape(outlined ? to_rects(shapes->drawn) : std::nullopt);
  return outlined ? WindowShaping::Outlined : WindowShaping::Shaped;
}

}  // namespace nuvel
