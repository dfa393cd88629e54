/*
 * Detects input that the X server did not see, by comparing its idle time with the one Mutter's
 * idle monitor reports over D-Bus. The constructor asks for the session bus, on_bus then watches
 * for the service's name, and a timer runs only while that name has an owner. Each tick reads the
 * X idle time and may send one question, whose answer on_idle_time weighs against that reading
 * before calling elsewhere_. Callbacks carry a raw pointer to the watch, so the pending calls
 * share one cancellable that the destructor triggers.
 */
#include "framework/gtk/input_elsewhere_watch.h"

#include <utility>

#include "framework/gtk/pointer_sight.h"

namespace nuvel::fw::gtk {
namespace {

constexpr const char* kService = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kInterface = "org.gnome.Mutter.IdleMonitor";
// An unanswered question fails after this long, which clears asking_ and lets a later tick ask
// again.
constexpr int kAnswerTimeoutMs = 1000;

}  // namespace

InputElsewhereWatch::InputElsewhereWatch(GdkDisplay* display, std::function<void()> elsewhere,
                                         std::chrono::milliseconds every)
    : x_idle_(display),
      elsewhere_(std::move(elsewhere)),
      every_(every),
      cancellable_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &InputElsewhereWatch::on_bus, this);
}

InputElsewhereWatch::~InputElsewhereWatch() {
  // Calls still under way now end with a cancellation error, and their callbacks return without
  // touching the watch.
  g_cancellable_cancel(cancellable_.get());
  stop_asking();
  // Zero when the bus never arrived, as then no name was watched.
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
}

void InputElsewhereWatch::on_bus(GObject*, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    // No session bus, or the watch is gone (cancelled): nothing to ask.
    g_error_free(error);
    return;
  }
  auto* watch = static_cast<InputElsewhereWatch*>(self);
  watch->bus_ = GObjectRef<GDBusConnection>::adopt(bus);
  watch->name_watch_ = g_bus_watch_name_on_connection(
      bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE, &InputElsewhereWatch::on_appeared,
      &InputElsewhereWatch::on_vanished, watch, nullptr);
}

void InputElsewhereWatch::on_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                      gpointer self) {
  auto* watch = static_cast<InputElsewhereWatch*>(self);
  // Removes an earlier timer first, so that at most one runs.
  watch->stop_asking();
  // Questions go to this owner's bus name, not to the well-known one.
  watch->owner_ = owner;
  watch->tick_ = g_timeout_add(static_cast<guint>(watch->every_.count()),
                               &InputElsewhereWatch::on_tick, watch);
}

void InputElsewhereWatch::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
  static_cast<InputElsewhereWatch*>(self)->stop_asking();
}

// Leaves asking_ alone: a question already sent still gets its answer or error, and that clears
// the flag.
void InputElsewhereWatch::stop_asking() {
  if (tick_ != 0) g_source_remove(tick_);
  tick_ = 0;
  owner_.clear();
}

gboolean InputElsewhereWatch::on_tick(gpointer self) {
  auto* watch = static_cast<InputElsewhereWatch*>(self);
  // With one question out at a time, x_idle_when_asked_ always belongs to the answer that comes
  // next. Slow answers only make ticks pass unused.
  if (watch->asking_) return G_SOURCE_CONTINUE;
  const std::optional<std::chrono::milliseconds> x_idle = watch->x_idle_.read();
  // The X server took input just now: none of it can have gone past it.
  if (!x_idle || *x_idle <= kSameInputSpread) return G_SOURCE_CONTINUE;
  watch->asking_ = true;
  // Read before the question, so that the answer's own delay never counts against the X server.
  watch->x_idle_when_asked_ = *x_idle;
  // The reply type is checked by the call, so a reply of another shape arrives as an error and the
  // unpacking in on_idle_time can rely on "(t)". The no-auto-start flag keeps the question from
  // launching the service.
  g_dbus_connection_call(watch->bus_.get(), watch->owner_.c_str(), kPath, kInterface, "GetIdletime",
                         nullptr, G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kAnswerTimeoutMs, watch->cancellable_.get(),
                         &InputElsewhereWatch::on_idle_time, watch);
  return G_SOURCE_CONTINUE;
}

void InputElsewhereWatch::on_idle_time(GObject* source, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    // The answer to a watch that is gone (cancelled) must not touch it.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    // After a timeout or another failure the watch goes on, and the next tick may ask again.
    if (!cancelled) static_cast<InputElsewhereWatch*>(self)->asking_ = false;
    return;
  }
  guint64 idle_ms = 0;
  g_variant_get(reply, "(t)", &idle_ms);
  g_variant_unref(reply);
  auto* watch = static_cast<InputElsewhereWatch*>(self);
  watch->asking_ = false;
  // If X had been idle for 5000 ms when asked and the answer is 40 ms, the compositor has seen
  // input far newer than the X server's last.
  if (input_elsewhere(watch->x_idle_when_asked_, std::chrono::milliseconds(idle_ms))) {
    watch->elsewhere_();
  }
}

}  // namespace nuvel::fw::gtk
