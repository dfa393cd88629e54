#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_context.h"
#include "framework/geometry.h"
#include "framework/json_text.h"
#include "framework/result.h"
#include "framework/system.h"
#include "framework/tray.h"
#include "framework/window_backend.h"
#include "framework/window_event.h"

namespace nuvel::fw {

// Where a page message came from, as the backend knows it (never as the page claims).
struct PageSender {
  std::string label;        // the window whose web view sent it
  bool top_frame = false;   // false for any subframe
  bool app_origin = false;  // the frame's document is on the app origin
};

// What the framework core offers the backend. Called on the main thread.
class BackendHost {
 public:
  virtual ~BackendHost() = default;
  virtual void on_page_message(const PageSender& sender, const std::string& message_text) = 0;
  virtual void on_window_event(const std::string& label, WindowEvent& event) = 0;
  virtual void on_tray_item(const std::string& item_id) = 0;
};

// A platform: GTK3 + WebKitGTK on X11, or the in-memory backend the tests drive.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual void set_host(BackendHost* host) = 0;

  // Called on the main thread once the loop runs, for each window in configuration order.
  virtual Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& config,
                                                               const AppContext& context) = 0;
  virtual Result<std::unique_ptr<TrayBackend>> create_tray(const TraySpec& config) = 0;

  virtual std::vector<Monitor> monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  // Any thread.
  virtual Result<Position> cursor_position() const = 0;
  // Any thread. The cursor and whether the window system still sees it.
  virtual Result<CursorReading> read_cursor() const {
    Result<Position> position = cursor_position();
    if (!position) return fail(position.error());
    return CursorReading{*position, true};
  }
  // Windows take an input region (WindowBackend::set_input_region), so click-through needs no
  // cursor watch.
  virtual bool supports_input_regions() const { return false; }

  // Any thread: runs `task` on the main loop.
  virtual void post(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // Runs the main loop on the calling thread; calls `on_ready` once inside it; returns the exit
  // code given to quit().
  virtual int run(std::function<void()> on_ready) = 0;
  // Main thread: ends the loop with `code`. Returns false when the request cannot be delivered.
  virtual bool quit(int code) = 0;
  // Last resort of exit: removes the tray icon and hides every window.
  virtual void tear_down_visible() = 0;

  virtual SystemServices& system() = 0;

  // Main thread, once: `changed` hears on the main thread each change of whether nobody can see
  // the screen (true while the screen saver runs, the display is powered down or the session is
  // locked), starting from seen; it may hear an unseen screen before this returns. A platform that
  // cannot tell never calls it.
  virtual void watch_screen(const std::function<void(bool unseen)>& /*changed*/) {}

  // Main thread: sees every event the core sends, once per emission, before it is delivered
  // (the headless backend logs them). `target` is none for an event to all windows.
  virtual void note_event(std::string_view event, const std::optional<std::string>& target,
                          const JsonText& payload) {
    (void)event, (void)target, (void)payload;
  }
};

}  // namespace nuvel::fw
