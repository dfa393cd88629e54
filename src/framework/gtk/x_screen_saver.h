#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <optional>

#include "framework/gtk/unseen_decision.h"

namespace nuvel::fw::gtk {

// The X server's screen saver and display power, watched on GDK's connection. The screen-saver
// extension sends an event whenever the saver comes on or goes off; the server also brings the
// saver on when it powers the display down and takes it off when it powers it up again, so the
// power level is read with each of those events, and nothing is polled.
class XScreenSaverWatch {
 public:
  struct Reading {
    std::optional<SaverState> saver;
    std::optional<PowerLevel> power;
  };

  // Main thread. None on a server without the screen-saver extension. `changed` hears each event
  // of the extension on the main loop, after reading() took it in.
  static std::unique_ptr<XScreenSaverWatch> start(GdkDisplay* display,
                                                  std::function<void()> changed);
  ~XScreenSaverWatch();
  XScreenSaverWatch(const XScreenSaverWatch&) = delete;
  XScreenSaverWatch& operator=(const XScreenSaverWatch&) = delete;

  const Reading& reading() const { return reading_; }

 private:
  XScreenSaverWatch(GdkDisplay* display, int event_base, std::function<void()> changed);
  static GdkFilterReturn filter(GdkXEvent* native, GdkEvent* event, gpointer self);

  GdkDisplay* display_;
  int event_base_;
  std::function<void()> changed_;
  Reading reading_;
};

}  // namespace nuvel::fw::gtk
