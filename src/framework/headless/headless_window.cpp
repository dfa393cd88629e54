/*
 * Turns window and tray calls into changes of shared in-memory models that a test can inspect. A
 * state-changing window call goes through operate, which logs it, lets an injected failure stop it
 * and then edits the state; most reads go through query, which leaves no log entry. Changed
 * geometry is additionally posted to the backend as an event, so it is reported when the main
 * thread runs its queue. The window mutex and the backend mutex are taken one after the other
 * here, not nested, and new code should keep that order of locking.
 */
#include "framework/headless/headless_window.h"

namespace nuvel::fw {
namespace {

std::string on_off(bool value) { return value ? "true" : "false"; }

// The result is appended straight to an operation name, hence the leading spaces. No region gives
// " all", an empty list gives nothing, and one rectangle at (10, 20) of 30 x 40 gives "
// 10,20,30,40".
std::string region_text(const std::optional<std::vector<Rect>>& region) {
  if (!region) return " all";
  std::string text;
  for (const Rect& r : *region) {
    text += " " + std::to_string(r.position.x) + "," + std::to_string(r.position.y) + "," +
            std::to_string(r.size.width) + "," + std::to_string(r.size.height);
  }
  return text;
}

// A decorated window's frame adds `extra` around its inner size.
void take_inner_size(HeadlessWindowState& s, Size inner_size, Size extra) {
  s.inner_size = inner_size;
  // For a decorated window, inner 560 x 380 with extra 16 x 39 gives outer 576 x 419; an
  // undecorated one keeps 560 x 380 for both.
  s.outer_size = inner_size;
  if (s.config.decorations) {
    s.outer_size.width += extra.width;
    s.outer_size.height += extra.height;
  }
}

}  // namespace

// The entry is logged first, so refused calls show up in the log as well. A destroyed window is
// refused before take_failure, which leaves an injected failure queued. `change` runs with the
// window's mutex held, so it must not call anything that locks this window again.
Status HeadlessWindow::operate(std::string_view operation, std::string entry,
                               const std::function<void(HeadlessWindowState&)>& change) {
  {
    std::lock_guard lock(model_->mutex);
    model_->operations.push_back(std::move(entry));
    if (model_->state.destroyed) return fail(model_->label + " window destroyed");
  }
  if (auto error = backend_.take_failure(model_->label, operation)) return fail(*error);
  std::lock_guard lock(model_->mutex);
  change(model_->state);
  return {};
}

// Takes the injected failure before looking at the window, so unlike in operate, a query on a
// destroyed window still uses one up. `read` runs under the window's mutex and its result is
// returned by value.
template <class T>
Result<T> HeadlessWindow::query(std::string_view operation,
                                const std::function<T(const HeadlessWindowState&)>& read) const {
  if (auto error = backend_.take_failure(model_->label, operation)) return fail(*error);
  std::lock_guard lock(model_->mutex);
  if (model_->state.destroyed) return fail(model_->label + " window destroyed");
  return read(model_->state);
}

void HeadlessWindow::queue_event(WindowEvent event) {
  {
    // The switch is read when the event is queued: turning geometry events off later does not
    // withdraw those already posted.
    std::lock_guard lock(backend_.mutex_);
    if (!backend_.geometry_events_) return;
  }
  // The task holds the label and a copy of the event rather than this object, so it may run after
  // the window handle is gone; the backend itself must still exist. It is mutable because report
  // takes the event by non-const reference.
  backend_.post([&backend = backend_, label = model_->label, event]() mutable {
    backend.report(label, event);
  });
}

Status HeadlessWindow::show() {
  return operate("show", "show", [](HeadlessWindowState& s) {
    s.visible = true;
    // Showing the window ends the wait of a deferred page; load_page_ahead does the same without
    // making the window visible.
    s.page_waiting = false;
  });
}

bool HeadlessWindow::page_waiting() const {
  std::lock_guard lock(model_->mutex);
  return model_->state.page_waiting;
}

Status HeadlessWindow::hide() {
  return operate("hide", "hide", [](HeadlessWindowState& s) {
    s.visible = false;
    s.focused = false;
  });
}

Status HeadlessWindow::unminimize() {
  return operate("unminimize", "unminimize", [](HeadlessWindowState& s) { s.minimized = false; });
}

Status HeadlessWindow::set_focus() {
  auto status = operate("set_focus", "set_focus", [](HeadlessWindowState& s) { s.focused = true; });
  // Focus moves off the other windows only after this one took it, so a failed call leaves the
  // previous focus as it was. The call comes after operate has released this window's mutex.
  if (status) backend_.clear_focus_except(model_.get());
  return status;
}

Status HeadlessWindow::set_always_on_top(bool on_top) {
  return operate("set_always_on_top", "set_always_on_top " + on_off(on_top),
                 [on_top](HeadlessWindowState& s) { s.always_on_top = on_top; });
}

Status HeadlessWindow::set_ignore_cursor_events(bool ignore) {
  return operate("set_ignore_cursor_events", "set_ignore_cursor_events " + on_off(ignore),
                 [ignore](HeadlessWindowState& s) {
                   s.ignore_cursor_events = ignore;
                   // Click-through and an input region replace each other, so the later call wins.
                   // Even passing false here drops the region, leaving the whole window taking
                   // input.
                   s.input_region.reset();
                 });
}

Status HeadlessWindow::set_input_region(const std::optional<std::vector<Rect>>& region) {
  return operate("set_input_region", "set_input_region" + region_text(region),
                 [&region](HeadlessWindowState& s) {
                   s.input_region = region;
                   s.ignore_cursor_events = false;
                 });
}

Status HeadlessWindow::set_shape(const std::optional<std::vector<Rect>>& region) {
  return operate("set_shape", "set_shape" + region_text(region),
                 [&region](HeadlessWindowState& s) { s.shape = region; });
}

Status HeadlessWindow::set_position(Position outer_position) {
  // Stays false when operate refuses the call, since the lambda then never runs. A refused call,
  // or one repeating the current position, therefore queues no event, though it is logged.
  bool moved = false;
  auto status = operate(
      "set_position",
      "set_position " + std::to_string(outer_position.x) + " " + std::to_string(outer_position.y),
      [&](HeadlessWindowState& s) {
        moved = s.outer_position != outer_position;
        s.outer_position = outer_position;
      });
  if (moved) {
    WindowEvent event{WindowEventKind::Moved};
    event.position = outer_position;
    queue_event(event);
  }
  return status;
}

Size HeadlessWindow::frame_extents() const {
  std::lock_guard lock(backend_.mutex_);
  return backend_.frame_extents_;
}

Status HeadlessWindow::set_size(Size inner_size) {
  // Read before operate because it locks the backend's mutex, while the lambda below runs under
  // the window's.
  const Size extra = frame_extents();
  bool resized = false;
  auto status = operate(
      "set_size",
      "set_size " + std::to_string(inner_size.width) + " " + std::to_string(inner_size.height),
      [&](HeadlessWindowState& s) {
        resized = s.inner_size != inner_size;
        take_inner_size(s, inner_size, extra);
      });
  if (resized) {
    WindowEvent event{WindowEventKind::Resized};
    event.size = inner_size;
    queue_event(event);
  }
  return status;
}

// Counts as one operation: one log entry, one failure name of its own, and both values change
// under a single lock. Whichever event is handled first, the state already holds the new position
// and the new size. Moved is queued ahead of Resized, and each only if its own value differs.
Status HeadlessWindow::set_bounds(Position outer_position, Size inner_size) {
  const Size extra = frame_extents();
  bool moved = false;
  bool resized = false;
  auto status = operate(
      "set_bounds",
      "set_bounds " + std::to_string(outer_position.x) + " " + std::to_string(outer_position.y) +
          " " + std::to_string(inner_size.width) + " " + std::to_string(inner_size.height),
      [&](HeadlessWindowState& s) {
        moved = s.outer_position != outer_position;
        resized = s.inner_size != inner_size;
        s.outer_position = outer_position;
        take_inner_size(s, inner_size, extra);
      });
  if (moved) {
    WindowEvent event{WindowEventKind::Moved};
    event.position = outer_position;
    queue_event(event);
  }
  if (resized) {
    WindowEvent event{WindowEventKind::Resized};
    event.size = inner_size;
    queue_event(event);
  }
  return status;
}

// Changes no state; going through operate still logs the call and lets a test make it fail.
Status HeadlessWindow::hold_frame() {
  return operate("hold_frame", "hold_frame", [](HeadlessWindowState&) {});
}

Status HeadlessWindow::release_frame() {
  return operate("release_frame", "release_frame", [](HeadlessWindowState&) {});
}

Status HeadlessWindow::keep_page(bool keep) {
  return operate("keep_page", keep ? "keep_page true" : "keep_page false",
                 [keep](HeadlessWindowState& s) { s.page_kept = keep; });
}

Status HeadlessWindow::load_page_ahead() {
  return operate("load_page_ahead", "load_page_ahead",
                 [](HeadlessWindowState& s) { s.page_waiting = false; });
}

Status HeadlessWindow::set_owner(WindowBackend& owner) {
  // An owner of another type is turned away before operate, so an injected set_owner failure
  // remains for the next call. Only the owner's label is stored, which ties neither window's
  // lifetime to the other.
  auto* headless_owner = dynamic_cast<HeadlessWindow*>(&owner);
  if (headless_owner == nullptr) return fail("the owner is not a headless window");
  const std::string owner_label = headless_owner->label();
  return operate("set_owner", "set_owner " + owner_label,
                 [&owner_label](HeadlessWindowState& s) { s.owner = owner_label; });
}

Status HeadlessWindow::start_dragging() {
  return operate("start_dragging", "start_dragging", [](HeadlessWindowState&) {});
}

// Bypasses operate because page messages are kept in their own list and not in the operation log.
// Only the text is stored, in delivery order, and a failed delivery stores nothing.
Status HeadlessWindow::deliver_to_page(const PageMessage& message) {
  if (auto error = backend_.take_failure(model_->label, "deliver_to_page")) return fail(*error);
  std::lock_guard lock(model_->mutex);
  if (model_->state.destroyed) return fail(model_->label + " window destroyed");
  model_->page_messages.push_back(message.text);
  return {};
}

Result<Position> HeadlessWindow::outer_position() const {
  return query<Position>("outer_position",
                         [](const HeadlessWindowState& s) { return s.outer_position; });
}

// Headless frames have no left or top edge: the content starts at the outer corner.
Result<Position> HeadlessWindow::inner_position() const {
  return query<Position>("inner_position",
                         [](const HeadlessWindowState& s) { return s.outer_position; });
}

Result<Size> HeadlessWindow::outer_size() const {
  return query<Size>("outer_size", [](const HeadlessWindowState& s) { return s.outer_size; });
}

Result<Size> HeadlessWindow::inner_size() const {
  return query<Size>("inner_size", [](const HeadlessWindowState& s) { return s.inner_size; });
}

Result<double> HeadlessWindow::scale_factor() const {
  return query<double>("scale_factor", [](const HeadlessWindowState& s) { return s.scale_factor; });
}

Result<bool> HeadlessWindow::is_visible() const {
  return query<bool>("is_visible", [](const HeadlessWindowState& s) { return s.visible; });
}

Result<bool> HeadlessWindow::is_minimized() const {
  return query<bool>("is_minimized", [](const HeadlessWindowState& s) { return s.minimized; });
}

Result<std::optional<Monitor>> HeadlessWindow::current_monitor() const {
  // Copies the whole state out so that monitor_for works on a snapshot, without the window's mutex
  // being held.
  auto state =
      query<HeadlessWindowState>("current_monitor", [](const HeadlessWindowState& s) { return s; });
  if (!state) return fail(state.error());
  return backend_.monitor_for(*state);
}

// Compositing is one flag for the whole backend, guarded by the backend's mutex, so query does not
// fit. The window's own state is not consulted: a destroyed window still gets an answer.
Result<bool> HeadlessWindow::is_composited() const {
  if (auto error = backend_.take_failure(model_->label, "is_composited")) return fail(*error);
  std::lock_guard lock(backend_.mutex_);
  return backend_.composited_;
}

bool HeadlessTray::shown() const {
  std::lock_guard lock(backend_.mutex_);
  return backend_.tray_shown_ && !model_->removed;
}

Status HeadlessTray::set_checked(const std::string& id, bool checked) {
  // Taken before the lock because the failures are guarded by the same mutex, which can't be
  // locked twice by one thread. The error is returned only after the log entry is written.
  std::optional<std::string> error = backend_.take_failure("tray", "set_checked");
  std::lock_guard lock(backend_.mutex_);
  model_->operations.push_back("set_checked " + id + " " + on_off(checked));
  if (error) return fail(*error);
  if (model_->removed) return fail("the tray was removed");
  for (TrayMenuItem& item : model_->config.items) {
    if (item.id == id && item.checked) {
      item.checked = checked;
      return {};
    }
  }
  return fail("no check item " + id);
}

}  // namespace nuvel::fw
