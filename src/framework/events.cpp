/*
 * Carries events to the pages and to native listeners. An emit call checks that its payload is
 * JSON, then delivers at once on the main thread or posts the delivery there. Window events from
 * the backend take the same delivery path, addressed to their own window, and then go on to the
 * application's handler. Native listeners are kept under a mutex and hear broadcasts only.
 */
#include <cstdio>

#include "framework/app.h"
#include "framework/app_core.h"
#include "framework/bridge.h"
#include "framework/geometry_json.h"

namespace nuvel::fw {

// With a target, the one window gets the message and its failure is returned. Without one, a page
// that fails is logged and passed over so that the others still get the event, and the result is
// success.
Status AppCore::deliver_event(std::string_view event, const std::optional<std::string>& target,
                              const JsonText& payload) {
  const PageMessage message{
      .kind = target ? PageMessage::Kind::window_event : PageMessage::Kind::broadcast_event,
      .event = std::string(event),
      .text = bridge::event_text(event, target, payload)};
  if (target) {
    // Looked up again because a posted delivery may run after the window that emit_to_window found
    // has gone.
    auto slot = find_live(*target);
    if (!slot) return fail(*target + " window not found");
    backend->note_event(event, target, payload);
    return slot->backend->deliver_to_page(message);
  }
  backend->note_event(event, target, payload);
  for (const auto& slot : live_windows()) {
    // A page that loads later hears only what is addressed to its own window.
    if (slot->backend->page_waiting()) continue;
    if (auto status = slot->backend->deliver_to_page(message); !status) {
      std::fprintf(stderr, "[framework] deliver event %.*s to %s failed: %s\n",
                   static_cast<int>(event.size()), event.data(), slot->label.c_str(),
                   status.error().c_str());
    }
  }
  std::vector<NativeListener> matching;
  {
    // The matches are copied out so that listeners run with the mutex free: one of them may call
    // listen(), which takes the same mutex. A listener added meanwhile misses this event.
    std::lock_guard lock(listeners_mutex);
    auto [begin, end] = listeners.equal_range(event);
    for (auto it = begin; it != end; ++it) matching.push_back(it->second);
  }
  for (const auto& listener : matching) listener(payload);
  return {};
}

void AppCore::on_window_event(const std::string& label, WindowEvent& event) {
  // Shared ownership keeps the slot alive for the handler even if the window leaves the list once
  // the lock is released.
  std::shared_ptr<WindowSlot> slot;
  {
    std::lock_guard lock(windows_mutex);
    for (const auto& candidate : windows) {
      if (candidate->label == label) slot = candidate;
    }
  }
  if (!slot) return;
  if (event.kind == WindowEventKind::Destroyed) {
    // The first Destroyed sets the flag and goes on; a repeat finds it set and is dropped, so the
    // handler hears of it once. Later events of other kinds stop at the branch below.
    if (slot->destroyed.exchange(true)) return;
  } else if (slot->destroyed) {
    return;
  }

  const std::optional<std::string> target = label;
  switch (event.kind) {
    case WindowEventKind::Moved:
      (void)deliver_event(
          "fw:window:moved", target,
          JsonText::of(nlohmann::json{{"x", event.position.x}, {"y", event.position.y}}));
      break;
    case WindowEventKind::Resized:
      (void)deliver_event(
          "fw:window:resized", target,
          JsonText::of(nlohmann::json{{"width", event.size.width}, {"height", event.size.height}}));
      break;
    case WindowEventKind::ScaleFactorChanged:
      (void)deliver_event(
          "fw:window:scale-changed", target,
          JsonText::of(nlohmann::json{
              {"scaleFactor", event.scale_factor},
              {"size", {{"width", event.size.width}, {"height", event.size.height}}}}));
      break;
    // Without a monitor the payload is JSON null, which is what a default-constructed json holds.
    case WindowEventKind::WorkAreaChanged:
      (void)deliver_event(
          "fw:window:work-area-changed", target,
          JsonText::of(event.monitor ? monitor_json(*event.monitor) : nlohmann::json()));
      break;
    // Other kinds, Destroyed among them, have no page event and reach only the handler.
    default:
      break;
  }
  if (window_event_handler) window_event_handler(app, Window(slot), event);
}

namespace {

Status check_payload(const JsonText& payload) {
  if (!nlohmann::json::accept(payload.text)) return fail("event payload is not JSON");
  return {};
}

void log_posted_failure(std::string_view event, const Status& status) {
  if (status) return;
  std::fprintf(stderr, "[framework] emit %.*s failed: %s\n", static_cast<int>(event.size()),
               event.data(), status.error().c_str());
}

}  // namespace

// On the main thread the caller gets the delivery's own result. On another thread success means
// only that the task was queued, and a later failure goes to stderr.
Status App::emit_to_all(std::string_view event, const JsonText& payload) {
  if (auto valid = check_payload(payload); !valid) return valid;
  AppCore& core = *core_;
  if (core.backend->on_main_thread()) return core.deliver_event(event, std::nullopt, payload);
  // The task owns its event name because the caller's view may be dangling by the time it runs.
  // The core is held by reference and must outlive the queued task.
  core.backend->post([&core, event = std::string(event), payload] {
    log_posted_failure(event, core.deliver_event(event, std::nullopt, payload));
  });
  return {};
}

Status App::emit_to_window(std::string_view label, std::string_view event,
                           const JsonText& payload) {
  if (auto valid = check_payload(payload); !valid) return valid;
  // Checked before posting so that an unknown label is reported to the caller and not just logged
  // later.
  if (!core_->find_live(label)) return fail(std::string(label) + " window not found");
  AppCore& core = *core_;
  std::optional<std::string> target{std::string(label)};
  if (core.backend->on_main_thread()) return core.deliver_event(event, target, payload);
  core.backend->post([&core, event = std::string(event), target, payload] {
    log_posted_failure(event, core.deliver_event(event, target, payload));
  });
  return {};
}

void App::listen(std::string event, NativeListener listener) {
  std::lock_guard lock(core_->listeners_mutex);
  core_->listeners.emplace(std::move(event), std::move(listener));
}

}  // namespace nuvel::fw
