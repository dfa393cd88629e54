#pragma once

#include <gdk/gdk.h>

#include <functional>
#include <memory>

#include "framework/gtk/session_lock.h"
#include "framework/gtk/x_screen_saver.h"

namespace nuvel::fw::gtk {

// Whether anyone can see the screen, from the X server's screen saver and display power and from
// the session's screen lock (screen_unseen() decides). Where neither can be watched nothing is
// ever reported.
class UnseenWatch {
 public:
  // Main thread. `changed` hears each change of the answer on the main loop, starting from seen;
  // a screen already unseen is reported before the constructor returns.
  UnseenWatch(GdkDisplay* display, std::function<void(bool unseen)> changed);

 private:
  void update();

  std::function<void(bool)> changed_;
  bool unseen_ = false;
  std::unique_ptr<XScreenSaverWatch> saver_;
  SessionLockWatch lock_;
};

}  // namespace nuvel::fw::gtk
