#pragma once

#include <optional>
#include <string>

#include "framework/geometry.h"
#include "framework/result.h"

namespace nuvel::fw {

// One bridge message text for a page (docs/bridge.md) and what it is, so that a page that cannot
// take it now is given what still makes sense when it can.
struct PageMessage {
  enum class Kind {
    answer,           // to one invoke of the document that is loaded now
    window_event,     // an event addressed to this window
    broadcast_event,  // an event to all windows
  };
  Kind kind = Kind::window_event;
  std::string event;  // the event's name; empty for an answer
  std::string text;
};

// One native window with its web view, as a backend implements it.
// Operations are called on the main thread only (the framework posts them there).
// Queries may be called from any thread: backends answer them from state guarded by their own
// lock (the GTK backend keeps a snapshot current on the main thread).
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_always_on_top(bool on_top) = 0;
  // true: clicks pass through the whole window; false: the window takes the mouse.
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  virtual Status set_position(Position outer_position) = 0;
  virtual Status set_size(Size inner_size) = 0;
  // Keeps this window above `owner`, hidden while it is minimized, destroyed with it.
  virtual Status set_owner(WindowBackend& owner) = 0;
  virtual Status start_dragging() = 0;
  // Sends one message to the page of this window's top frame; a page that is still loading, or
  // whose web process ended, gets what it missed once it can take it (HeldMessages).
  virtual Status deliver_to_page(const PageMessage& message) = 0;
  // Starts loading a page that waits to be loaded (WindowSpec::defer_page); nothing otherwise.
  virtual Status load_page() { return {}; }
  // The page has not been asked to load yet.
  virtual bool page_waiting() const { return false; }

  virtual Result<Position> outer_position() const = 0;
  virtual Result<Size> outer_size() const = 0;
  virtual Result<Size> inner_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
};

}  // namespace nuvel::fw
