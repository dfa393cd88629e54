/*
 * Runs the application on GTK over X11: it creates windows and the tray, answers monitor and
 * pointer queries, and passes what they report to the host. make_backend makes the process-wide
 * settings and opens the display, on which the constructor then relies. The web engine is set up
 * with the first window and shared by later ones. Other threads hand work to the main loop through
 * post, while monitors are cached under a mutex so that they can be read from any thread.
 */
#include "framework/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/gtk/desktop_system.h"
#include "framework/gtk/gtk_window.h"
#include "framework/gtk/indicator_tray.h"
#include "framework/gtk/input_elsewhere_watch.h"
#include "framework/gtk/monitors.h"
#include "framework/gtk/page_painting.h"
#include "framework/gtk/pointer_sight.h"
#include "framework/gtk/unseen_watch.h"
#include "framework/gtk/web_engine.h"
#include "framework/gtk/x11_display.h"

namespace nuvel::fw::gtk {
namespace {

class GtkBackend;

// The tray stays owned by the framework; the backend keeps a plain pointer for the last-resort
// tear-down and is told when it goes away.
class TrackedTray final : public TrayBackend {
 public:
  // The slot is a reference to the backend's own pointer, so the backend must outlive this object.
  TrackedTray(std::unique_ptr<IndicatorTray> tray, IndicatorTray*& slot)
      : tray_(std::move(tray)), slot_(slot) {
    slot_ = tray_.get();
  }
  // Runs before the tray member is destroyed, so tear_down_visible cannot find a pointer to a dead
  // tray.
  ~TrackedTray() override { slot_ = nullptr; }
  Status set_checked(const std::string& id, bool checked) override {
    return tray_->set_checked(id, checked);
  }
  bool shown() const override { return tray_->shown(); }

 private:
  std::unique_ptr<IndicatorTray> tray_;
  IndicatorTray*& slot_;
};

class GtkBackend final : public Backend {
 public:
  // Needs an open default display. The name comes from options_ because the parameter has already
  // been moved from; this relies on options_ being declared before system_.
  explicit GtkBackend(BackendOptions options)
      : options_(std::move(options)),
        system_(options_.app_name),
        main_thread_(std::this_thread::get_id()),
        display_name_(gdk_display_get_name(gdk_display_get_default())),
        xwayland_(is_xwayland(gdk_display_get_default())) {
    GdkScreen* screen = gdk_screen_get_default();
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), this);
    g_signal_connect(screen, "size-changed", G_CALLBACK(on_monitors_changed), this);
    g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
    // Work area changes share the monitor handler because each cached Monitor holds its work area
    // too.
    work_area_watch_ = std::make_unique<WorkAreaWatch>(
        screen, [this] { on_monitors_changed(gdk_screen_get_default(), this); });
    if (xwayland_) {
      elsewhere_watch_ = std::make_unique<InputElsewhereWatch>(gdk_display_get_default(),
                                                               [this] { sight_.went_elsewhere(); });
    }
    // Fills the cache up front, since calls from other threads return only what is stored.
    refresh_monitors();
  }

  void set_host(BackendHost* host) override { host_ = host; }

  Result<std::unique_ptr<WindowBackend>> create_window(const WindowSpec& config,
                                                       const AppContext& context) override {
    // The bundle and the icon arrive with the context, so the engine waits for the first window.
    // engine_ is set only on success, so a failed attempt is repeated by the next call. The asset
    // callback holds the bundle by pointer, so the bundle must outlive the engine.
    if (!engine_) {
      const AssetBundle* bundle = context.assets;
      if (bundle == nullptr) return fail("the application has no asset bundle");
      auto engine = WebEngine::create(
          system_.user_data_dir(),
          [bundle](std::string_view path) { return bundle->get_asset(path); },
          options_.share_web_process, options_.automation);
      if (!engine) return fail("cannot set up web storage: " + engine.error());
      engine_ = std::move(*engine);
      if (context.default_window_icon) set_default_icon(*context.default_window_icon);
    }
    return std::make_unique<GtkAppWindow>(
        config, *engine_, windows_,
        [this](const std::string& label, WindowEvent& event) {
          // Read at the time of the event, so a host set after the window was created is still
          // reached.
          if (host_ != nullptr) host_->on_window_event(label, event);
        },
        [this](const PageSender& sender, const std::string& text) {
          if (host_ != nullptr) host_->on_page_message(sender, text);
        });
  }

  Result<std::unique_ptr<TrayBackend>> create_tray(const TraySpec& config) override {
    auto dir = system_.runtime_dir();
    if (!dir) return fail("no folder for the tray icon: " + dir.error());
    auto tray =
        IndicatorTray::create(config, *dir, options_.app_name, [this](const std::string& id) {
          if (host_ != nullptr) host_->on_tray_item(id);
        });
    if (!tray) return fail(tray.error());
    return std::make_unique<TrackedTray>(std::move(*tray), tray_);
  }

  std::vector<Monitor> monitors() const override {
    // GDK may be asked only on the main thread; other threads get the list as of the last refresh.
    if (on_main_thread()) refresh_monitors();
    std::lock_guard lock(monitor_mutex_);
    return monitors_;
  }

  std::optional<Monitor> primary_monitor() const override {
    if (on_main_thread()) refresh_monitors();
    std::lock_guard lock(monitor_mutex_);
    return primary_;
  }

  Result<Position> cursor_position() const override {
    // Takes the display's name and not the GDK display, so that no GDK object is used from another
    // thread.
    Result<CursorReading> reading = query_pointer(display_name_);
    if (!reading) return fail(reading.error());
    return reading->position;
  }

  // On a plain X server the root window is the desktop itself and the pointer is seen over it;
  // only XWayland loses sight of the pointer, there and over the compositor's own windows.
  Result<CursorReading> read_cursor() const override {
    Result<CursorReading> reading = query_pointer(display_name_);
    if (!reading) return reading;
    // On plain X the flag is forced to true. Under XWayland sight_ can only turn it to false: a
    // reading that already came back unseen stays so.
    if (!xwayland_) {
      reading->seen = true;
    } else if (!sight_.seen(reading->position)) {
      reading->seen = false;
    }
    return reading;
  }

  bool supports_input_regions() const override {
    return gdk_display_supports_input_shapes(gdk_display_get_default()) != FALSE;
  }

  void post(std::function<void()> task) override {
    // This GLib call may be made from any thread. Default priority puts the task ahead of GTK's
    // redraws, which idle priority would not. The task runs once, and the destroy callback frees
    // it even if the loop drops it unrun.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  int run(std::function<void()> on_ready) override {
    // The thread that runs the loop counts as the main one from here on, even if the backend was
    // built on another.
    main_thread_ = std::this_thread::get_id();
    // running_ is set inside the loop, so an earlier quit returns false instead of stopping a loop
    // that has not started. It is set before ready() so that the callback itself may quit.
    post([this, ready = std::move(on_ready)] {
      running_ = true;
      if (ready) ready();
    });
    gtk_main();
    running_ = false;
    return exit_code_;
  }

  bool quit(int code) override {
    // A second quit finds running_ cleared and returns false, which keeps the first exit code.
    if (!running_ || gtk_main_level() == 0) return false;
    exit_code_ = code;
    running_ = false;
    gtk_main_quit();
    return true;
  }

  // Results are dropped so that one failure does not keep the remaining windows on screen.
  void tear_down_visible() override {
    if (tray_ != nullptr) (void)tray_->remove();
    for (GtkAppWindow* window : windows_) (void)window->hide();
  }

  SystemServices& system() override { return system_; }

  // A new call replaces the earlier watch along with its callback.
  void watch_screen(const std::function<void(bool unseen)>& changed) override {
    unseen_watch_ = std::make_unique<UnseenWatch>(gdk_display_get_default(), changed);
  }

 private:
  static void on_monitors_changed(GdkScreen*, gpointer self) {
    auto* backend = static_cast<GtkBackend*>(self);
    // Refreshed first, so a window that asks for monitors while handling the change gets the new
    // ones.
    backend->refresh_monitors();
    // A window the handler destroys leaves the registry: walk a copy.
    std::vector<GtkAppWindow*> windows(backend->windows_.begin(), backend->windows_.end());
    for (GtkAppWindow* window : windows) {
      // The pointer is only compared here, not followed, so one left over from a destroyed window
      // is skipped.
      if (backend->windows_.contains(window)) window->monitors_changed();
    }
  }

  static void on_composited_changed(GdkScreen* screen, gpointer self) {
    bool composited = gdk_screen_is_composited(screen) != FALSE;
    // A window the handler destroys leaves the registry: walk a copy.
    std::vector<GtkAppWindow*> windows(static_cast<GtkBackend*>(self)->windows_.begin(),
                                       static_cast<GtkBackend*>(self)->windows_.end());
    for (GtkAppWindow* window : windows) {
      if (static_cast<GtkBackend*>(self)->windows_.contains(window)) {
        window->composited_changed(composited);
      }
    }
  }

  // Const because the getters call it, hence the mutable cache. GDK is queried before the lock is
  // taken, so readers wait only for the two moves.
  void refresh_monitors() const {
    GdkDisplay* display = gdk_display_get_default();
    std::vector<Monitor> monitors = list_monitors(display);
    std::optional<Monitor> primary = primary_monitor_of(display);
    std::lock_guard lock(monitor_mutex_);
    monitors_ = std::move(monitors);
    primary_ = std::move(primary);
  }

  static void set_default_icon(const RgbaImage& icon) {
    // The pixbuf would read past a buffer that is too short. Widening the width first keeps the
    // product from wrapping in 32 bits; a 64 by 64 icon needs 64 * 64 * 4 = 16384 bytes.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
      return;
    }
    // The bytes are a copy, so the icon need not outlive the call. The pixbuf and GTK take
    // references of their own, which is why both local ones are dropped below.
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }

  BackendOptions options_;
  DesktopSystem system_;
  std::thread::id main_thread_;
  const std::string display_name_;
  const bool xwayland_;
  BackendHost* host_ = nullptr;
  std::unique_ptr<WebEngine> engine_;
  WindowRegistry windows_;
  std::unique_ptr<WorkAreaWatch> work_area_watch_;
  // Under XWayland: where the pointer went past the X server's sight.
  mutable PointerSight sight_;
  std::unique_ptr<InputElsewhereWatch> elsewhere_watch_;
  IndicatorTray* tray_ = nullptr;
  std::unique_ptr<UnseenWatch> unseen_watch_;
  bool running_ = false;
  int exit_code_ = 0;

  mutable std::mutex monitor_mutex_;
  mutable std::vector<Monitor> monitors_;
  mutable std::optional<Monitor> primary_;
};

}  // namespace

// The order matters: the backend choice must be made before gtk_init_check opens the display, and
// the compositor query needs the screen that this opens. Without a display the process ends here,
// so callers need not handle a null result.
std::unique_ptr<Backend> make_backend(BackendOptions options) {
  // Wayland allows neither global cursor reads nor placing windows.
  gdk_set_allowed_backends("x11");
  // The hit-test thread reads the cursor over a connection of its own.
  allow_xlib_threads();
  paint_pages_on_cpu_without_gpu();
  g_set_prgname(options.app_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "[gtk] cannot open the X11 display: %s\n",
                 display != nullptr ? display : "(DISPLAY not set)");
    // Ends at once, without running static destructors or exit handlers.
    std::_Exit(1);
  }
  present_pages_without_compositor(gdk_screen_is_composited(gdk_screen_get_default()) != FALSE);
  return std::make_unique<GtkBackend>(std::move(options));
}

}  // namespace nuvel::fw::gtk
