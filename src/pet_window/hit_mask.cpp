/*
 * Stores a page's report under its window label, replacing each field so nothing of the previous
 * report lingers.
 */
#include "pet_window/hit_mask.h"

namespace nuvel {

namespace {

std::optional<HitRect> region_of(const HitMaskUpdate& update) {
  if (!update.region_x || !update.region_y || !update.region_w || !update.region_h) {
    return std::nullopt;
  }
  // An empty region counts as none, just like a partly given one, so the grid then covers the
  // whole window.
  if (*update.region_w <= 0 || *update.region_h <= 0) return std::nullopt;
  return HitRect{*update.region_x, *update.region_y, *update.region_w, *update.region_h};
}

}  // namespace

void HitMaskMap::upsert(HitMaskUpdate update) {
  const std::optional<HitRect> region = region_of(update);
  // Stamped before locking, so a wait for the mutex does not make the report look newer.
  const MonotonicTime now = clock_();
  std::lock_guard lock(mutex_);
  auto found = masks_.find(update.key());
  if (found == masks_.end()) found = masks_.emplace(std::string(update.key()), HitMask{}).first;
  HitMask& mask = found->second;
  mask.cols = update.cols;
  mask.rows = update.rows;
  mask.data = std::move(update.data);
  mask.interacting = update.interacting;
  mask.win_rect = update.win_rect;
  mask.sticky = update.sticky.value_or(false);
  mask.region = region;
  mask.outline = std::move(update.outline);
  mask.updated_at = now;
}

}  // namespace nuvel
