#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "framework/backend.h"
#include "framework/headless/headless_system.h"

namespace nuvel::fw {

// One headless window as the test sees it. Geometry is in physical pixels.
struct HeadlessWindowState {
  WindowSpec config;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool always_on_top = false;
  bool ignore_cursor_events = false;  // click-through
  // As last set; none = the whole window.
  std::optional<std::vector<Rect>> input_region;
  std::optional<std::vector<Rect>> shape;
  bool destroyed = false;
  bool page_waiting = false;  // a deferred page, until the window shows
  bool page_kept = false;     // the page keeps its process (WindowBackend::keep_page)
  Position outer_position;
  Size inner_size;
  Size outer_size;
  double scale_factor = 1.0;
  std::optional<std::string> owner;  // label of the owner window
  // Index into the monitors the test pinned the window to; none: the monitor holding the
  // centre of the window's outer rectangle.
  std::optional<std::size_t> pinned_monitor;
};

// An event as the core sent it: once per emission, whatever number of pages received it.
struct HeadlessEvent {
  std::string event;
  std::optional<std::string> target;  // none: sent to all windows
  std::string payload;                // JSON text as sent
  bool operator==(const HeadlessEvent&) const = default;
};

// The answer a page received for one invoke.
struct HeadlessAnswer {
  bool ok = false;
  std::string value;  // ok: the value's JSON text
  std::string error;  // not ok: the error text
};

// Where a page message comes from.
enum class PageFrame {
  top,             // the window's top frame on the app origin: the only sender that is served
  subframe,        // an iframe of the window's page
  foreign_origin,  // a top frame showing a document that is not on the app origin
};

// The in-memory backend that every native test drives.
//
// Threads: the thread that constructs the backend is the main thread until run() is called;
// then it is the thread that called run(). post() from any thread queues a task; queued tasks
// run only when the main thread calls run_pending() or run_until() (nothing runs by itself).
//
// run(on_ready) calls on_ready (the core creates the windows and runs the setup there), runs the
// tasks queued so far and returns at once with the exit code given to quit() meanwhile, or
// kStillRunning. The app stays alive: the test thread then plays the main loop through invoke(),
// the inject_* calls, click_tray() and run_pending().
//
// Windows: created from their config at the primary monitor's scale factor (inner size = config
// size times scale, rounded; outer size = inner size plus set_frame_extents() for decorated
// windows), centred in the primary monitor's work area when config.center, else at the work area's
// corner. Changing the monitors later rescales nothing (inject_scale_changed does). Window
// operations change the state and are logged per window in call order ("show", "set_position 10
// 20", "set_size 560 380", "set_always_on_top true", "set_owner pet", ...; failed calls are logged
// too; queries and page messages are not). A set_position or set_size that changes the geometry
// queues a Moved or Resized event (as a window system reports it later); set_geometry_events(false)
// turns that off. set_input_region and set_shape log "set_input_region all" or
// "set_input_region" followed by " X,Y,W,H" for each rectangle.
//
// Failure injection: fail_next(label, operation, error) makes the next call of `operation` (a
// WindowBackend method name, or "create_window") on window `label` fail with `error`, without
// changing anything. The tray uses the label "tray" with "create_tray" or "set_checked".
//
// The main-thread-only members are marked; the rest may be called from any thread.
class HeadlessBackend final : public Backend {
 public:
  static constexpr int kStillRunning = -1;

  // One monitor "headless-0" of 1920 x 1080 at (0, 0), scale 1, work area 1920 x 1040.
  HeadlessBackend();
  ~HeadlessBackend() override;

  // --- configuration ---
  void set_monitors(std::vector<Monitor> monitors, std::size_t primary = 0);
  void set_cursor(Result<Position> cursor);
  // Whether read_cursor says the system sees the pointer; true at first.
  void set_cursor_seen(bool seen);
  // Whether windows take input regions (Backend::supports_input_regions); false at first.
  void set_input_regions(bool supported);
  void set_frame_extents(Size extra);
  void set_geometry_events(bool enabled);
  void fail_next(std::string label, std::string operation, std::string error);
  // quit() answers false from now on (so exit_app takes its fallback).
  void set_quit_fails(bool fails);
  HeadlessSystem& headless_system() { return system_; }

  // --- windows ---
  std::optional<HeadlessWindowState> window(std::string_view label) const;
  std::vector<std::string> operations(std::string_view label) const;
  void pin_monitor(std::string_view label, std::optional<std::size_t> monitor);
  void set_minimized(std::string_view label, bool minimized);

  // --- window events (main thread); each updates the state, then reports the event ---
  // Answers whether the close was vetoed; an unvetoed close destroys the window.
  bool inject_close_requested(std::string_view label);
  // Destroys the window's owned windows first, then the window itself.
  void inject_destroyed(std::string_view label);
  void inject_moved(std::string_view label, Position outer_position);
  void inject_resized(std::string_view label, Size inner_size);
  void inject_scale_changed(std::string_view label, double scale_factor, Size inner_size);
  void inject_focus(std::string_view label, bool focused);
  // The desktop's compositing manager started (true) or stopped; every window hears of it.
  void inject_composited(bool composited);
  // Any other event, as is, without a state change.
  void inject_event(std::string_view label, WindowEvent event);

  // --- pages ---
  // Main thread. Sends {"kind":"invoke","id":N,"cmd":cmd,"args":<args_json as is>} from the
  // window's page and answers what the page received for it, or none when nothing was answered
  // (dropped messages, or an answer that has not arrived yet).
  std::optional<HeadlessAnswer> invoke(std::string_view label, std::string_view cmd,
                                       std::string_view args_json = "{}",
                                       PageFrame frame = PageFrame::top);
  // Main thread. Sends one raw message text.
  void send_page_message(std::string_view label, const std::string& text,
                         PageFrame frame = PageFrame::top);
  // Every message text delivered to the window's page, in order.
  std::vector<std::string> page_messages(std::string_view label) const;
  // The events the window's page received, in order.
  std::vector<HeadlessEvent> received_events(std::string_view label) const;
  // Every emission of the core, in order; with a name, only those of that event.
  std::vector<HeadlessEvent> emitted() const;
  std::vector<HeadlessEvent> emitted(std::string_view event) const;
  // Forgets the operation logs, page messages and emitted events.
  void clear_logs();

  // --- screen ---
  // Main thread. Tells the screen watcher that nobody can see the screen, or that someone can
  // again, when that changes the state (seen at start); answers whether anything watches.
  bool inject_screen_unseen(bool unseen);

  // --- tray ---
  bool has_tray() const;
  bool tray_removed() const;
  // Whether a tray on the "desktop" shows the icon; true unless the test says otherwise.
  void set_tray_shown(bool shown);
  // The menu as built, with the check marks as they are now.
  std::vector<TrayMenuItem> tray_items() const;
  // Icon, tooltip and click behaviour as built; none before create_tray.
  std::optional<TraySpec> tray_spec() const;
  std::vector<std::string> tray_operations() const;  // "set_checked topmost true", ...
  // Main thread. A click on an enabled item; false (nothing happens) for an unknown id, a
  // separator, a disabled item or a missing tray.
  bool click_tray(std::string_view id);

  // --- loop ---
  // Main thread. Runs queued tasks, including those they queue, until none is left; answers how
  // many ran.
  std::size_t run_pending();
  // Main thread. Runs tasks as they are queued until `done` answers true (checked after each
  // batch) or `timeout` passes; answers `done`'s last answer.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The code given to quit(), none while no exit was asked.
  std::optional<int> exit_code() const;
  // True after the exit fallback removed the tray and hid the windows.
  bool torn_down() const;

  // --- Backend ---
  void set_host(BackendHost* host) override;
  Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& config,
                                                       const AppContext& context) override;
  Result<std::unique_ptr<TrayBackend>> create_tray(const TraySpec& config) override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> primary_monitor() const override;
  Result<Position> cursor_position() const override;
  Result<CursorReading> read_cursor() const override;
  bool supports_input_regions() const override;
  void post(std::function<void()> task) override;
  bool on_main_thread() const override;
  int run(std::function<void()> on_ready) override;
  bool quit(int code) override;
  void tear_down_visible() override;
  SystemServices& system() override { return system_; }
  void note_event(std::string_view event, const std::optional<std::string>& target,
                  const JsonText& payload) override;
  void watch_screen(const std::function<void(bool unseen)>& changed) override;

  struct WindowModel;  // the shared state behind one window
  struct TrayModel;

 private:
  friend class HeadlessWindow;
  friend class HeadlessTray;

  std::shared_ptr<WindowModel> model(std::string_view label) const;
  std::optional<std::string> take_failure(std::string_view label, std::string_view operation);
  std::optional<Monitor> monitor_for(const HeadlessWindowState& state) const;
  void report(std::string_view label, WindowEvent& event);
  void destroy(const std::shared_ptr<WindowModel>& window);
  void clear_focus_except(const WindowModel* keep);

  mutable std::mutex mutex_;  // everything below except the window models' own state
  BackendHost* host_ = nullptr;
  std::vector<Monitor> monitors_;
  std::size_t primary_ = 0;
  Result<Position> cursor_{Position{}};
  bool cursor_seen_ = true;
  bool input_regions_ = false;
  bool composited_ = true;
  Size frame_extents_;
  bool geometry_events_ = true;
  bool quit_fails_ = false;
  bool tray_shown_ = true;
  std::optional<int> exit_code_;
  bool torn_down_ = false;
  std::map<std::pair<std::string, std::string>, std::deque<std::string>, std::less<>> failures_;
  std::vector<std::shared_ptr<WindowModel>> windows_;  // creation order
  std::shared_ptr<TrayModel> tray_;
  std::vector<HeadlessEvent> emitted_;
  std::uint64_t next_invoke_id_ = 1;

  std::atomic<std::thread::id> main_thread_;
  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;
  std::deque<std::function<void()>> queue_;

  // Main thread only.
  std::function<void(bool)> screen_watcher_;
  bool screen_unseen_ = false;

  HeadlessSystem system_;
};

}  // namespace nuvel::fw
