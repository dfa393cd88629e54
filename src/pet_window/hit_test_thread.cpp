/*
 * Runs the hit-test pass on its own detached thread and connects it to the application. Each turn
 * waits on the pace and then runs one pass, whose questions are answered on this thread while
 * window changes are posted as closures. A closure's failure comes back through the ledger that
 * the desktop and the pass share. The application is held by reference throughout, so it must
 * outlive the thread, whose loop has no exit.
 */
#include "pet_window/hit_test_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "framework/json_text.h"
#include "pet_window/window_shapes.h"
#include "shared/bridge_names.h"

namespace nuvel {

namespace {

// The pause between passes, not a fixed rate: at most about 62 passes a second, fewer by the time
// each pass takes.
constexpr std::chrono::milliseconds kPassPeriod{16};

// A plain cast would turn 4294967295 into -1, which decide_click_through treats as an empty
// window; clamped, it becomes 2147483647.
std::int32_t clamp_to_i32(std::uint32_t value) {
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(value, std::numeric_limits<std::int32_t>::max()));
}

[[noreturn]] void hit_test_loop(fw::App& app, std::shared_ptr<HitMaskMap> masks,
                                const std::shared_ptr<HitTestPace>& pace) {
  auto ledger = std::make_shared<ClickThroughLedger>();
  AppHitTestDesktop desktop(app, ledger);
  HitTestPass pass(desktop, std::move(masks), std::move(ledger));
  for (;;) {
    pace->wait();
    pass.run();
  }
}

}  // namespace

AppHitTestDesktop::AppHitTestDesktop(fw::App& app, std::shared_ptr<ClickThroughLedger> ledger)
    : app_(app), ledger_(std::move(ledger)) {}

Result<fw::CursorReading> AppHitTestDesktop::read_cursor() { return app_.read_cursor(); }

WindowPresence AppHitTestDesktop::presence(std::string_view label) {
  const std::optional<fw::Window> window = app_.find_window(label);
  if (!window) return WindowPresence::Missing;
  const Result<bool> visible = window->is_visible();
  return visible && *visible ? WindowPresence::Visible : WindowPresence::Hidden;
}

// On none the pass falls back to the rectangle the page last reported.
std::optional<HitRect> AppHitTestDesktop::live_rect(std::string_view label) {
  const std::optional<fw::Window> window = app_.find_window(label);
  if (!window) return std::nullopt;
  // The client window's own rectangle, which the page's grid covers: a window manager's frame
  // (weston frames every window) would shift the silhouette by its edges.
  const Result<fw::Position> position = window->inner_position();
  const Result<fw::Size> size = window->inner_size();
  if (!position || !size) return std::nullopt;
  return HitRect{position->x, position->y, clamp_to_i32(size->width), clamp_to_i32(size->height)};
}

bool AppHitTestDesktop::request_click_through(std::string_view label, bool ignore) {
  // The closure may run after this call returns, so it owns its label and a share of the ledger,
  // and looks the window up again in case it has gone.
  app_.post([&app = app_, ledger = ledger_, label = std::string(label), ignore] {
    const std::optional<fw::Window> window = app.find_window(label);
    const Status applied =
        window ? window->set_ignore_cursor_events(ignore) : fail(label + " window missing");
    if (applied) return;
    ledger->set(label, ClickThrough::Unknown);
    std::fprintf(stderr, "[pet] click-through failed: %s\n", applied.error().c_str());
  });
  // True means only that the request was posted; its outcome shows later in the ledger.
  return true;
}

// A pointer out of sight adds "seen": false to the last position it was seen at; pages that read
// only x and y go on as before.
void AppHitTestDesktop::broadcast_cursor(fw::CursorReading cursor) {
  nlohmann::json payload{{"x", cursor.position.x}, {"y", cursor.position.y}};
  if (!cursor.seen) payload["seen"] = false;
  (void)app_.emit_to_all(event_names::kGlobalMouse, fw::JsonText::of(payload));
}

bool AppHitTestDesktop::shapes_input() { return app_.supports_input_regions(); }

// The label is copied because the view may not outlast this call.
void AppHitTestDesktop::reshape(std::string_view label) {
  app_.post([&app = app_, label = std::string(label)] { (void)shape_window(app, label); });
}

std::shared_ptr<HitTestPace> start_hit_test_thread(fw::App& app,
                                                   std::shared_ptr<HitMaskMap> masks) {
  auto pace = std::make_shared<HitTestPace>(kPassPeriod);
  try {
    std::thread(hit_test_loop, std::ref(app), std::move(masks), pace).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "[pet] unable to start the hit-test thread: %s (os error %d)\n",
                 error.code().message().c_str(), error.code().value());
    // Ends the process at once, without running destructors or exit handlers.
    std::_Exit(1);
  }
  // Shared with the running thread, so calling set_unseen on it rests or wakes the loop.
  return pace;
}

}  // namespace nuvel
