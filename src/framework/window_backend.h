#pragma once

#include <optional>
#include <string>
#include <vector>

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
  // Where the window takes the mouse: rectangles relative to its top-left corner; none = all of
  // it. Replaces what set_ignore_cursor_events set, and the other way round.
  virtual Status set_input_region(const std::optional<std::vector<Rect>>& region) = 0;
  // Where the window shows at all, the same way: outside it the desktop shows through, also where
  // no compositing manager blends transparent pixels.
  virtual Status set_shape(const std::optional<std::vector<Rect>>& region) = 0;
  virtual Status set_position(Position outer_position) = 0;
  virtual Status set_size(Size inner_size) = 0;
  // Moves and sizes in one request to the window system, so that no one sees the window moved
  // but not yet sized, or sized in the old place.
  virtual Status set_bounds(Position outer_position, Size inner_size) = 0;
  // Until release_frame (or a moment at most), the window keeps showing its present picture
  // where it stands on the screen while it moves and changes size, instead of what its page
  // draws meanwhile. A backend whose windows show no stale frames has nothing to do.
  virtual Status hold_frame() { return {}; }
  virtual Status release_frame() { return {}; }
  // Keeps this window above `owner`, hidden while it is minimized, destroyed with it.
  virtual Status set_owner(WindowBackend& owner) = 0;
  virtual Status start_dragging() = 0;
  // Sends one message to the page of this window's top frame; a page that is still loading, or
  // whose web process ended, gets what it missed once it can take it (HeldMessages).
  virtual Status deliver_to_page(const PageMessage& message) = 0;
  // The page waits for the window's first show (WindowSpec::defer_page).
  virtual bool page_waiting() const { return false; }
  // A hidden window whose page has no view (it waits for the first show, or gave its process
  // back) loads it now, ahead of a show that is likely to come, so that the show finds it drawn.
  // Not shown, it gives its process back as a page hidden since now would.
  virtual Status load_page_ahead() { return {}; }
  // While kept, the page's web process is not given back (WindowSpec::release_hidden_after): the
  // page has work under way that a page loaded afresh would not carry on.
  virtual Status keep_page(bool /*keep*/) { return {}; }

  virtual Result<Position> outer_position() const = 0;
  // The top-left corner of the window's own content on the screen, wherever a window manager's
  // frame puts it.
  virtual Result<Position> inner_position() const = 0;
  virtual Result<Size> outer_size() const = 0;
  virtual Result<Size> inner_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  // A compositing manager blends the window's transparent pixels with what is below; without one
  // they show black (a change arrives as WindowEventKind::CompositedChanged).
  virtual Result<bool> is_composited() const = 0;
};

}  // namespace nuvel::fw
