#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "framework/gtk/gobject_ref.h"

namespace nuvel::fw::gtk {

// The session's screen lock, as the freedesktop screen-saver service on the session bus tells it:
// its GetActive answer whenever the service appears, then its ActiveChanged signal. Unknown
// without a session bus, while the service is absent, and when it does not answer.
class SessionLockWatch {
 public:
  // Main thread. `changed` hears each change of locked(), on the main loop.
  explicit SessionLockWatch(std::function<void()> changed);
  ~SessionLockWatch();
  SessionLockWatch(const SessionLockWatch&) = delete;
  SessionLockWatch& operator=(const SessionLockWatch&) = delete;

  std::optional<bool> locked() const { return locked_; }

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_appeared(GDBusConnection* bus, const gchar* name, const gchar* owner,
                          gpointer self);
  static void on_vanished(GDBusConnection* bus, const gchar* name, gpointer self);
  static void on_active_changed(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);
  static void on_get_active(GObject* source, GAsyncResult* result, gpointer self);
  void forget_service();
  void set(std::optional<bool> locked);

  std::function<void()> changed_;
  GObjectRef<GCancellable> cancellable_;
  GObjectRef<GDBusConnection> bus_;
  guint name_watch_ = 0;
  guint subscription_ = 0;
  // Counts the signals: an answer to GetActive asked before the latest signal is out of date.
  std::uint64_t signals_ = 0;
  std::uint64_t asked_at_ = 0;
  std::optional<bool> locked_;
};

}  // namespace nuvel::fw::gtk
