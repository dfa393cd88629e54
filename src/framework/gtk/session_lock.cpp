/*
 * Follows the screen-saver service through a chain of asynchronous steps: get the bus, watch the
 * name, then subscribe to the owner's signal and ask for the present state. Signals and the answer
 * both end in set(), which tells the listener only of real changes. The callbacks hold a bare
 * pointer to the watch, so the destructor has to cancel the calls and remove both the subscription
 * and the name watch.
 */
#include "framework/gtk/session_lock.h"

namespace nuvel::fw::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
constexpr int kAnswerTimeoutMs = 5000;

}  // namespace

SessionLockWatch::SessionLockWatch(std::function<void()> changed)
    : changed_(std::move(changed)),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &SessionLockWatch::on_bus, this);
}

SessionLockWatch::~SessionLockWatch() {
  // Calls still pending finish later with an error, and their callbacks return before they touch
  // the watch.
  g_cancellable_cancel(cancellable_.get());
  forget_service();
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
}

void SessionLockWatch::on_bus(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    // No session bus, or the watch is gone (cancelled): the lock stays unknown.
    g_error_free(error);
    return;
  }
  auto* watch = static_cast<SessionLockWatch*>(self);
  watch->bus_ = GObjectRef<GDBusConnection>::adopt(bus);
  // The name watch also reports an owner that is there already, so a running service and one that
  // starts later take the same path.
  watch->name_watch_ = g_bus_watch_name_on_connection(
      bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, &SessionLockWatch::on_appeared,
      &SessionLockWatch::on_vanished, watch, nullptr);
}

void SessionLockWatch::on_appeared(GDBusConnection* bus, const gchar*, const gchar* owner,
                                   gpointer self) {
  auto* watch = static_cast<SessionLockWatch*>(self);
  watch->forget_service();
  // Subscribing before asking leaves no gap in which a change could be missed. The match is on the
  // owner's unique name, so signals from other senders are left out.
  watch->subscription_ = g_dbus_connection_signal_subscribe(
      bus, owner, kInterface, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      &SessionLockWatch::on_active_changed, watch, nullptr);
  // Remembers how many signals had come when the question was sent, for on_get_active to compare.
  watch->asked_at_ = watch->signals_;
  // Asking does not start a service that is not running, and the reply type makes an answer of
  // another shape an error.
  g_dbus_connection_call(bus, owner, kPath, kInterface, "GetActive", nullptr, G_VARIANT_TYPE("(b)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs,
                         watch->cancellable_.get(), &SessionLockWatch::on_get_active, watch);
}

void SessionLockWatch::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* watch = static_cast<SessionLockWatch*>(self);
  watch->forget_service();
  watch->set(std::nullopt);
}

void SessionLockWatch::on_active_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                         const gchar*, GVariant* parameters, gpointer self) {
  // A signal may carry any arguments, and g_variant_get must not be given a type that does not
  // match.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  auto* watch = static_cast<SessionLockWatch*>(self);
  watch->signals_ += 1;
  watch->set(active != FALSE);
}

void SessionLockWatch::on_get_active(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // Also the answer to a watch that is gone (cancelled), which must not be touched. A service
    // that cannot answer leaves the lock unknown; its signal may still tell.
    g_error_free(error);
    return;
  }
  gboolean active = FALSE;
  g_variant_get(reply, "(b)", &active);
  g_variant_unref(reply);
  auto* watch = static_cast<SessionLockWatch*>(self);
  // Asked at count 3, an answer that comes after a signal has made it 4 is dropped, since the
  // signal is newer.
  if (watch->asked_at_ == watch->signals_) watch->set(active != FALSE);
}

void SessionLockWatch::forget_service() {
  if (subscription_ != 0 && bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  // Zero means no subscription, so a second call does nothing.
  subscription_ = 0;
}

void SessionLockWatch::set(std::optional<bool> locked) {
  // The state starts as unknown, so a service that is absent from the start causes no call.
  if (locked == locked_) return;
  // Stored before the call, so a listener that reads locked() gets the new state.
  locked_ = locked;
  changed_();
}

}  // namespace nuvel::fw::gtk
