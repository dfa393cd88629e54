#pragma once

#include <optional>

#include "framework/geometry.h"

namespace nuvel::fw {

enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Resized,
  Moved,
  ScaleFactorChanged,
  Focused,
  Unfocused,
  ThemeChanged,
  DragDrop,
  AlwaysOnTopChanged,
  CompositedChanged,
  // The monitors or their work areas changed (a monitor unplugged, another mode, a panel's
  // strut): the window's monitor is described afresh.
  WorkAreaChanged,
};

struct WindowEvent {
  WindowEvent() = default;
  explicit WindowEvent(WindowEventKind kind) : kind(kind) {}

  WindowEventKind kind = WindowEventKind::CloseRequested;
  Position position;               // Moved
  Size size;                       // Resized, ScaleFactorChanged (new inner size)
  double scale_factor = 1.0;       // ScaleFactorChanged
  bool always_on_top = false;      // AlwaysOnTopChanged (the new state)
  bool composited = false;         // CompositedChanged (the new state)
  std::optional<Monitor> monitor;  // WorkAreaChanged: the window's monitor now, if any

  // CloseRequested only: veto the close; the window stays (the handler usually hides it).
  void keep_open() { close_vetoed_ = true; }
  bool close_vetoed() const { return close_vetoed_; }

 private:
  bool close_vetoed_ = false;
};

}  // namespace nuvel::fw
