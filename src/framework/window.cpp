/*
 * Carries the calls on a Window handle to the native window behind its shared WindowSlot. Changes
 * go through operate, which runs them at once on the main thread and posts them there from any
 * other; reads go through query, which asks the backend directly on the calling thread. Both
 * answer an error once the slot is marked destroyed. The always-on-top state is the exception
 * among the reads: it is kept in the slot, because the backend may hold a different value while
 * the window yields.
 */
#include <cstdio>

#include "framework/app.h"
#include "framework/app_core.h"

namespace nuvel::fw {
namespace {

Status destroyed_error(const WindowSlot& slot) { return fail(slot.label + " window destroyed"); }

// Operations run on the main thread; from elsewhere they are posted and answer success at once.
template <class Op>
Status operate(const std::shared_ptr<WindowSlot>& slot, const char* name, Op op) {
  // The caller learns of a destroyed window here, on either path; after posting there is no one
  // left to tell.
  if (slot->destroyed) return destroyed_error(*slot);
  Backend& backend = *slot->core.backend;
  if (backend.on_main_thread()) return op(*slot->backend);
  // The closure shares ownership of the slot, so the slot outlives the Window handle that posted
  // it. Only the pointer in name is copied: it must stay valid until the closure runs, as the
  // string literals passed below do.
  backend.post([slot, name, op = std::move(op)] {
    // The window may have been destroyed between posting and running, so the check is repeated
    // before the backend is touched; the operation is then dropped silently.
    if (slot->destroyed) return;
    // The caller has already been told of success, so a late failure can only be logged.
    if (auto status = op(*slot->backend); !status) {
      std::fprintf(stderr, "[framework] %s %s failed: %s\n", slot->label.c_str(), name,
                   status.error().c_str());
    }
  });
  return {};
}

template <class T, class Query>
Result<T> query(const WindowSlot& slot, Query ask) {
  if (slot.destroyed) return fail(slot.label + " window destroyed");
  // The const reference limits a query to the backend's const methods, which keeps it from
  // changing the window off the main thread.
  return ask(static_cast<const WindowBackend&>(*slot.backend));
}

// Keeps the backend at the slot's state: above others when asked for and not yielded.
Status apply_keep_above(WindowSlot& slot, bool on_top, bool yielded) {
  // The slot changes only after the backend accepts, so a failure leaves the recorded state as it
  // was. With on_top true and yielded true the backend gets false, yet the slot records both as
  // true, and ending the yield restores the window.
  if (Status applied = slot.backend->set_always_on_top(on_top && !yielded); !applied)
    return applied;
  slot.always_on_top = on_top;
  slot.above_yielded = yielded;
  return {};
}

}  // namespace

const std::string& Window::label() const { return slot_->label; }

Status Window::show() const {
  return operate(slot_, "show", [](WindowBackend& w) { return w.show(); });
}
Status Window::hide() const {
  return operate(slot_, "hide", [](WindowBackend& w) { return w.hide(); });
}
Status Window::unminimize() const {
  return operate(slot_, "unminimize", [](WindowBackend& w) { return w.unminimize(); });
}
Status Window::set_focus() const {
  return operate(slot_, "set_focus", [](WindowBackend& w) { return w.set_focus(); });
}
Status Window::set_always_on_top(bool on_top) const {
  return operate(slot_, "set_always_on_top", [slot = slot_, on_top](WindowBackend&) -> Status {
    // Read before apply_keep_above overwrites it, to tell a real change from a repeated request.
    const bool was = slot->always_on_top;
    if (Status applied = apply_keep_above(*slot, on_top, slot->above_yielded); !applied)
      return applied;
    // Setting true twice sends one event. The change is judged by the state asked for, so it is
    // announced even while the window is yielded and the backend's own value stays false.
    if (was != on_top) {
      WindowEvent changed{WindowEventKind::AlwaysOnTopChanged};
      changed.always_on_top = on_top;
      slot->core.on_window_event(slot->label, changed);
    }
    return {};
  });
}
// Lowers the window for a while without forgetting that it was asked to stay above. No
// AlwaysOnTopChanged event is sent, as the requested state does not change.
Status Window::yield_always_on_top(bool yielded) const {
  return operate(slot_, "yield_always_on_top", [slot = slot_, yielded](WindowBackend&) -> Status {
    // A repeated yield or return needs no second request to the backend.
    if (slot->above_yielded == yielded) return {};
    return apply_keep_above(*slot, slot->always_on_top, yielded);
  });
}
Status Window::set_ignore_cursor_events(bool ignore) const {
  return operate(slot_, "set_ignore_cursor_events",
                 [ignore](WindowBackend& w) { return w.set_ignore_cursor_events(ignore); });
}
Status Window::set_input_region(std::optional<std::vector<Rect>> region) const {
  // The operation owns the rectangles, since it may run after this call has returned.
  return operate(slot_, "set_input_region", [region = std::move(region)](WindowBackend& w) {
    return w.set_input_region(region);
  });
}
Status Window::set_shape(std::optional<std::vector<Rect>> region) const {
  return operate(slot_, "set_shape",
                 [region = std::move(region)](WindowBackend& w) { return w.set_shape(region); });
}
Status Window::set_position(Position outer_position) const {
  return operate(slot_, "set_position",
                 [outer_position](WindowBackend& w) { return w.set_position(outer_position); });
}
Status Window::set_size(Size inner_size) const {
  return operate(slot_, "set_size",
                 [inner_size](WindowBackend& w) { return w.set_size(inner_size); });
}
Status Window::set_bounds(Position outer_position, Size inner_size) const {
  return operate(slot_, "set_bounds", [outer_position, inner_size](WindowBackend& w) {
    return w.set_bounds(outer_position, inner_size);
  });
}
Status Window::hold_frame() const {
  return operate(slot_, "hold_frame", [](WindowBackend& w) { return w.hold_frame(); });
}
Status Window::release_frame() const {
  return operate(slot_, "release_frame", [](WindowBackend& w) { return w.release_frame(); });
}
Status Window::keep_page(bool keep) const {
  return operate(slot_, "keep_page", [keep](WindowBackend& w) { return w.keep_page(keep); });
}
Status Window::load_page_ahead() const {
  return operate(slot_, "load_page_ahead", [](WindowBackend& w) { return w.load_page_ahead(); });
}
Status Window::set_owner(const Window& owner) const {
  // Checked before posting so that the caller gets the error directly; operate itself checks only
  // the owned window.
  if (owner.slot_->destroyed) return destroyed_error(*owner.slot_);
  return operate(slot_, "set_owner", [owner = owner.slot_](WindowBackend& w) -> Status {
    // Checked again because the owner may be destroyed while the operation waits. The captured
    // slot keeps the owner's record alive, not its native window.
    if (owner->destroyed) return fail(owner->label + " window destroyed");
    return w.set_owner(*owner->backend);
  });
}

Result<Position> Window::outer_position() const {
  return query<Position>(*slot_, [](const WindowBackend& w) { return w.outer_position(); });
}
Result<Position> Window::inner_position() const {
  return query<Position>(*slot_, [](const WindowBackend& w) { return w.inner_position(); });
}
Result<Size> Window::outer_size() const {
  return query<Size>(*slot_, [](const WindowBackend& w) { return w.outer_size(); });
}
Result<Size> Window::inner_size() const {
  return query<Size>(*slot_, [](const WindowBackend& w) { return w.inner_size(); });
}
Result<double> Window::scale_factor() const {
  return query<double>(*slot_, [](const WindowBackend& w) { return w.scale_factor(); });
}
Result<bool> Window::is_visible() const {
  return query<bool>(*slot_, [](const WindowBackend& w) { return w.is_visible(); });
}
Result<bool> Window::is_minimized() const {
  return query<bool>(*slot_, [](const WindowBackend& w) { return w.is_minimized(); });
}
Result<bool> Window::is_always_on_top() const {
  if (slot_->destroyed) return fail(slot_->label + " window destroyed");
  // The state asked for, not what the backend shows: a yielded window still answers true.
  return slot_->always_on_top.load();
}
Result<std::optional<Monitor>> Window::current_monitor() const {
  return query<std::optional<Monitor>>(*slot_,
                                       [](const WindowBackend& w) { return w.current_monitor(); });
}
Result<bool> Window::is_composited() const {
  return query<bool>(*slot_, [](const WindowBackend& w) { return w.is_composited(); });
}

}  // namespace nuvel::fw
