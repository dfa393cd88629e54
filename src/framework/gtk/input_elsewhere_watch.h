#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

#include "framework/gtk/gobject_ref.h"
#include "framework/gtk/x11_display.h"

namespace nuvel::fw::gtk {

// Tells when the user's input goes where the X server does not see it. While the compositor's idle
// monitor is on the session bus (mutter's and GNOME Shell's org.gnome.Mutter.IdleMonitor), it is
// asked every `every` how long since it last saw input, and that is compared with the X server's
// own idle time (input_elsewhere). Nothing is told where no such monitor answers.
class InputElsewhereWatch {
 public:
  // Main thread; `elsewhere` is called on the main loop.
  InputElsewhereWatch(GdkDisplay* display, std::function<void()> elsewhere,
                      std::chrono::milliseconds every = std::chrono::milliseconds(250));
  ~InputElsewhereWatch();
  InputElsewhereWatch(const InputElsewhereWatch&) = delete;
  InputElsewhereWatch& operator=(const InputElsewhereWatch&) = delete;

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                          gpointer self);
  static void on_vanished(GDBusConnection* bus, const gchar* name, gpointer self);
  static gboolean on_tick(gpointer self);
  static void on_idle_time(GObject* source, GAsyncResult* result, gpointer self);
  void stop_asking();

  XInputIdle x_idle_;
  std::function<void()> elsewhere_;
  std::chrono::milliseconds every_;
  GObjectRef<GCancellable> cancellable_;
  GObjectRef<GDBusConnection> bus_;
  std::string owner_;
  guint name_watch_ = 0;
  guint tick_ = 0;
  bool asking_ = false;
  std::chrono::milliseconds x_idle_when_asked_{0};
};

}  // namespace nuvel::fw::gtk
