#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/gtk/pending_value.h"
#include "framework/gtk/process_group.h"
#include "framework/gtk/view_page.h"
#include "framework/gtk/web_engine.h"
#include "framework/window_backend.h"
#include "framework/window_config.h"
#include "framework/window_event.h"

namespace nuvel::fw::gtk {

using WindowEventSink = std::function<void(const std::string& label, WindowEvent& event)>;

// What other threads may read about a window; the main thread keeps it current.
struct WindowSnapshot {
  bool alive = true;
  bool visible = false;
  bool minimized = false;
  Position position;
  Position inner_position;  // the client window's own origin on the screen
  Size outer_size;
  Size inner_size;
  double scale = 1.0;
  std::optional<Monitor> monitor;
  bool composited = false;
};

class GtkAppWindow;
// The live windows of a backend (main thread only); each window enters at creation and leaves
// when the framework drops it.
using WindowRegistry = std::set<GtkAppWindow*>;

// One GtkWindow with its web view. Geometry is physical pixels (GDK's logical ones times the
// window's integer scale factor).
class GtkAppWindow final : public WindowBackend, ProcessGroupMember, ViewPageListener {
 public:
  GtkAppWindow(const WindowSpec& config, WebEngine& engine, WindowRegistry& registry,
               WindowEventSink events, PageMessageSink messages);
  ~GtkAppWindow() override;
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;

  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on_top) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_input_region(const std::optional<std::vector<Rect>>& region) override;
  Status set_shape(const std::optional<std::vector<Rect>>& region) override;
  Status set_position(Position outer_position) override;
  Status set_size(Size inner_size) override;
  Status set_bounds(Position outer_position, Size inner_size) override;
  Status hold_frame() override;
  Status release_frame() override;
  Status set_owner(WindowBackend& owner) override;
  Status start_dragging() override;
  Status deliver_to_page(const PageMessage& message) override;
  bool page_waiting() const override { return page_->waiting(); }
  Status keep_page(bool keep) override;
  Status load_page_ahead() override;

  Result<Position> outer_position() const override;
  Result<Position> inner_position() const override;
  Result<Size> outer_size() const override;
  Result<Size> inner_size() const override;
  Result<double> scale_factor() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_minimized() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<bool> is_composited() const override;

  const std::string& label() const { return label_; }
  // Main thread: the screen's compositing manager started or stopped.
  void composited_changed(bool composited);
  // Main thread: reads the window's monitor again; answers whether its description changed.
  bool refresh_monitor();
  // After the display's monitors or work areas changed: reports WorkAreaChanged when the
  // window's monitor reads differently now.
  void monitors_changed();

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale_notify(GObject*, GParamSpec*, gpointer self);
  static void on_visibility(GtkWidget*, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_property(GtkWidget*, GdkEventProperty* event, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer self);

  // ProcessGroupMember.
  ReleasableWindow releasable() const override;
  void release_page() override;
  WebKitWebView* page_view() const override { return view_; }
  // ViewPageListener.
  void page_loading() override;
  void page_load_ended() override;
  void page_gone() override;

  Status require_alive() const;
  int scale() const;
  std::optional<Monitor> live_monitor() const;
  void apply_configure(int inner_width, int inner_height);
  Position client_origin() const;
  // Gives the window `region` through `combine` (GTK's input or bounding shape) unless it is what
  // `applied` holds already.
  void combine_region(std::optional<std::optional<std::vector<Rect>>>& applied,
                      const std::optional<std::vector<Rect>>& region,
                      void (*combine)(GtkWidget*, cairo_region_t*));
  // Gives X the input region again, changed by one corner pixel, ahead of the frame being drawn.
  void renew_input_region();
  void move_again_after_resize(int inner_width, int inner_height);
  void reconcile_later();
  void note_requested_size(Size requested);
  // Hides the window so that it shows again where it stood.
  void hide_in_place();
  void owner_iconified(bool iconified);
  void emit(WindowEvent event);
  WindowSnapshot read() const;
  // Gives the page a view, which starts loading it; nothing while it has one.
  void open_page();
  void show_view();
  // What a new view sends: only the current view's messages count.
  PageMessageSink sink_for_new_view();
  static void on_session_storage(GObject* view, GAsyncResult* result, gpointer self);
  // The view goes while hidden, its page's session storage kept for the next one.
  void drop_view(const std::string& session_storage);

  std::string label_;
  WindowRegistry& registry_;
  GtkWidget* window_ = nullptr;  // null once GTK destroyed it
  WebKitWebView* view_ = nullptr;
  WindowEventSink events_;
  WebEngine& engine_;
  WebEngine::ViewRequest view_request_;  // what a new view of the window is made for
  PageMessageSink messages_;
  unsigned views_made_ = 0;
  std::unique_ptr<ViewPage> page_;
  ProcessGroup& process_group_;
  std::optional<std::chrono::seconds> release_hidden_after_;
  GObjectRef<GCancellable> releasing_;  // reading the page's session storage before its view goes
  std::string kept_session_storage_;    // for the page's next view (session_storage.h)
  bool kept_ = false;                   // the page keeps its process (keep_page)
  bool shown_since_load_ = false;
  bool loaded_ahead_ = false;  // the page loaded ahead of a show that has not come yet
  // A view held out of sight until its page loaded shows at the latest after this.
  static constexpr std::chrono::milliseconds kLongestViewHold{1000};
  guint view_hold_limit_ = 0;
  std::chrono::steady_clock::time_point hidden_since_ = std::chrono::steady_clock::now();

  GtkAppWindow* owner_ = nullptr;
  std::vector<GtkAppWindow*> owned_;
  bool hidden_with_owner_ = false;
  std::optional<Position> return_to_;  // logical; where a hidden window is to show again
  bool mapped_ = false;                // the window manager has mapped it since it was last shown
  // A move asked together with a resize: the position (logical) is asked again once the window
  // system reports the size (physical).
  struct MoveAfterResize {
    Position at;
    Size size;
  };
  std::optional<MoveAfterResize> move_after_resize_;

  // The picture a held frame shows (device pixels) and the root position (logical) it was taken
  // at; drawn where it was on the screen however the window moves meanwhile.
  struct HeldFrame {
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture{
        nullptr, &cairo_surface_destroy};
    Position origin;
  };
  std::optional<HeldFrame> held_frame_;
  guint held_frame_limit_ = 0;
  std::chrono::milliseconds longest_held_frame_;

  int min_width_ = 1;  // logical pixels
  int min_height_ = 1;
  guint reconcile_source_ = 0;
  PendingValue<Position> pending_position_;
  PendingValue<Size> pending_inner_size_;
  Position emitted_position_;
  Size emitted_inner_size_;

  // What set_input_region and set_shape last gave X; none = the whole window.
  std::optional<std::optional<std::vector<Rect>>> input_region_;
  std::optional<std::optional<std::vector<Rect>>> shape_;
  // XWayland's compositor may take an X window's input shape only with the first frame drawn
  // after the shape changed and fall back to the whole window with the next (mutter 43 does):
  // every frame then brings a changed shape, the window's top-left pixel in and out of it.
  const bool input_region_each_frame_;
  bool corner_flipped_ = false;

  std::optional<guint> pressed_button_;
  guint32 pressed_time_ = GDK_CURRENT_TIME;

  mutable std::mutex snapshot_mutex_;
  WindowSnapshot snapshot_;
};

}  // namespace nuvel::fw::gtk
