/*
 * Compares what each window should do with the mouse with what was last asked of it, and sends a
 * request only when the two differ. One cursor reading and one time serve both windows of a pass,
 * and a failed reading skips the pass. After the presence check, control splits: desktops with
 * input regions only watch report freshness, the others decide from the cursor and the stored
 * mask. The ledger is shared with the main thread, hence its own mutex.
 */
#include "pet_window/hit_test_pass.h"

#include <chrono>
#include <utility>

#include "pet_window/hit_decision.h"

namespace nuvel {

namespace {

ClickThrough recorded_as(bool ignore) {
  return ignore ? ClickThrough::PassesThrough : ClickThrough::TakesMouse;
}

}  // namespace

bool cursor_broadcast_due(const CursorBroadcast& broadcast, fw::CursorReading cursor,
                          MonotonicTime now) {
  if (cursor.position != broadcast.last_position || cursor.seen != broadcast.last_seen) {
    return true;
  }
  return now >= broadcast.last_time && now - broadcast.last_time >= std::chrono::seconds(1);
}

ClickThrough ClickThroughLedger::get(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto found = states_.find(label);
  return found == states_.end() ? ClickThrough::Unrecorded : found->second;
}

void ClickThroughLedger::set(std::string_view label, ClickThrough state) {
  std::lock_guard lock(mutex_);
  auto found = states_.find(label);
  if (found == states_.end()) {
    states_.emplace(std::string(label), state);
  } else {
    found->second = state;
  }
}

HitTestPass::HitTestPass(HitTestDesktop& desktop, std::shared_ptr<const HitMaskMap> masks,
                         std::shared_ptr<ClickThroughLedger> ledger)
    : desktop_(desktop), masks_(std::move(masks)), ledger_(std::move(ledger)) {
  broadcast_.last_time = masks_->now();
}

void HitTestPass::run() {
  const Result<fw::CursorReading> cursor = desktop_.read_cursor();
  if (!cursor) return;
  const MonotonicTime now = masks_->now();
  run_window("pet", *cursor, now);
  run_window("chat", *cursor, now);
}

void HitTestPass::run_window(std::string_view label, fw::CursorReading cursor, MonotonicTime now) {
  const WindowPresence presence = desktop_.presence(label);
  if (presence == WindowPresence::Missing) return;
  if (presence == WindowPresence::Hidden) {
    // A hidden window goes back to taking the mouse, so it does not reappear click-through.
    if (ledger_->get(label) == ClickThrough::Unrecorded) {
      // With no request on record the window is taken to accept the mouse already, so this is
      // noted without asking.
      ledger_->set(label, ClickThrough::TakesMouse);
    } else {
      apply(label, false);
    }
    return;
  }

  // Tied to the pet, so two visible windows do not send twice and a hidden pet sends nothing.
  if (label == "pet" && cursor_broadcast_due(broadcast_, cursor, now)) {
    broadcast_.last_time = now;
    desktop_.broadcast_cursor(cursor);
    broadcast_.last_position = cursor.position;
    broadcast_.last_seen = cursor.seen;
  }

  if (desktop_.shapes_input()) {
    watch_freshness(label, now);
    return;
  }

  // Queried before the mask is read, because the callback runs under the map's lock and must not
  // touch a window.
  const std::optional<HitRect> live = desktop_.live_rect(label);
  const std::optional<std::optional<bool>> decision = masks_->read(label, [&](const HitMask& mask) {
    return decide_click_through(mask, live.value_or(mask.win_rect), cursor.position, now);
  });
  // The outer none means no report yet, the inner one a cursor outside the window; both leave the
  // window as it is.
  if (!decision || !*decision) return;
  apply(label, **decision);
}

void HitTestPass::watch_freshness(std::string_view label, MonotonicTime now) {
  const std::optional<bool> fresh =
      masks_->read(label, [now](const HitMask& mask) { return hit_mask_fresh(mask, now); });
  if (!fresh) return;
  // The first sighting is only recorded; later a change either way asks for one reshape. A
  // non-sticky report stamped at 0 ms is still fresh at 1500 ms, and the first pass after that
  // reshapes once.
  auto known = fresh_.find(label);
  if (known == fresh_.end()) {
    fresh_.emplace(std::string(label), *fresh);
    return;
  }
  if (known->second == *fresh) return;
  known->second = *fresh;
  desktop_.reshape(label);
}

void HitTestPass::apply(std::string_view label, bool ignore) {
  const ClickThrough before = ledger_->get(label);
  const ClickThrough wanted = recorded_as(ignore);
  // Unknown equals neither wanted state, so it gets past this check and is asked again.
  if (before == wanted || (before == ClickThrough::Unrecorded && !ignore)) return;
  // Recorded before the hand-over: a failure reported back from the main thread must not be
  // overwritten by this record.
  ledger_->set(label, wanted);
  // Putting the old state back lets the next pass try again.
  if (!desktop_.request_click_through(label, ignore)) ledger_->set(label, before);
}

}  // namespace nuvel
