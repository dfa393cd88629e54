#include "framework/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/gtk/monitors.h"
#include "framework/gtk/session_storage.h"
#include "framework/gtk/x11_display.h"

namespace nuvel::fw::gtk {
namespace {

using Clock = std::chrono::steady_clock;
// A page that never says its new frame is drawn does not keep its window still for longer.

int floor_div(std::int64_t value, int divisor) {
  return static_cast<int>(std::floor(static_cast<double>(value) / divisor));
}

int logical_length(double length) { return std::max(1, static_cast<int>(std::lround(length))); }

Size physical_size(int width, int height, int scale) {
  return Size{static_cast<std::uint32_t>(std::max(0, width * scale)),
              static_cast<std::uint32_t>(std::max(0, height * scale))};
}

int ceil_div(std::int64_t value, int divisor) {
  return static_cast<int>(std::ceil(static_cast<double>(value) / divisor));
}

// Physical rectangles as a region of GDK's logical pixels, each grown to whole logical pixels.
cairo_region_t* logical_region(const std::vector<Rect>& rects, int scale) {
  cairo_region_t* region = cairo_region_create();
  for (const Rect& r : rects) {
    int x0 = floor_div(r.position.x, scale);
    int y0 = floor_div(r.position.y, scale);
    int x1 = ceil_div(std::int64_t{r.position.x} + r.size.width, scale);
    int y1 = ceil_div(std::int64_t{r.position.y} + r.size.height, scale);
    if (x1 <= x0 || y1 <= y0) continue;
    cairo_rectangle_int_t logical{x0, y0, x1 - x0, y1 - y0};
    cairo_region_union_rectangle(region, &logical);
  }
  return region;
}

}  // namespace

GtkAppWindow::GtkAppWindow(const WindowSpec& config, WebEngine& engine, WindowRegistry& registry,
                           WindowEventSink events, PageMessageSink messages)
    : label_(config.label),
      registry_(registry),
      events_(std::move(events)),
      engine_(engine),
      view_request_{.label = config.label,
                    .page = config.page,
                    .transparent = config.transparent,
                    .group = config.web_process,
                    .accelerated_compositing = config.accelerated_compositing},
      process_group_(engine.process_group(config.web_process)),
      release_hidden_after_(config.release_hidden_after),
      longest_held_frame_(config.longest_held_frame),
      input_region_each_frame_(is_xwayland(gdk_display_get_default())) {
  registry_.insert(this);
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logical_length(config.width), logical_length(config.height));
  gtk_window_set_resizable(window, config.resizable);
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = min_width_ = config.min_width ? logical_length(*config.min_width) : 1;
    hints.min_height = min_height_ = config.min_height ? logical_length(*config.min_height) : 1;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, config.skip_taskbar);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.transparent) {
    GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_));
    if (rgba != nullptr) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
  }

  messages_ = std::move(messages);
  page_ = std::make_unique<ViewPage>(config.label, static_cast<ViewPageListener&>(*this));
  process_group_.join(*this);
  // A page that waits has no view yet: a view starts its web process at once.
  if (!config.defer_page) open_page();

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_notify), this);
  g_signal_connect(window_, "show", G_CALLBACK(on_visibility), this);
  g_signal_connect(window_, "hide", G_CALLBACK(on_visibility), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);

  if (config.decorations) {
    gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(window_, "property-notify-event", G_CALLBACK(on_property), this);
  }

  // Hidden windows exist on the X server from the start, like the shown one.
  gtk_widget_realize(window_);
  // A hidden window's outer size counts its frame too, so that it can be placed before it shows.
  if (config.decorations && !config.visible) request_frame_extents(gtk_widget_get_window(window_));
  int k = scale();
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  Size size = physical_size(logical_length(config.width), logical_length(config.height), k);
  Position origin = client_origin();
  {
    std::lock_guard lock(snapshot_mutex_);
    snapshot_.position = Position{x * k, y * k};
    snapshot_.inner_size = size;
    snapshot_.outer_size = size;
    snapshot_.scale = k;
    snapshot_.monitor = live_monitor();
    snapshot_.inner_position = origin;
    snapshot_.composited = gdk_screen_is_composited(gtk_widget_get_screen(window_)) != FALSE;
  }
  emitted_position_ = Position{x * k, y * k};
  emitted_inner_size_ = size;
  if (config.visible) gtk_widget_show(window_);
}

GtkAppWindow::~GtkAppWindow() {
  registry_.erase(this);
  if (releasing_) g_cancellable_cancel(releasing_.get());
  process_group_.leave(*this);
  page_.reset();
  if (reconcile_source_ != 0) g_source_remove(reconcile_source_);
  if (held_frame_limit_ != 0) g_source_remove(held_frame_limit_);
  if (view_hold_limit_ != 0) g_source_remove(view_hold_limit_);
  if (owner_ != nullptr) std::erase(owner_->owned_, this);
  for (GtkAppWindow* owned : owned_) owned->owner_ = nullptr;
  if (window_ != nullptr) {
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

Status GtkAppWindow::require_alive() const {
  if (window_ == nullptr) return fail(label_ + " window destroyed");
  return {};
}

int GtkAppWindow::scale() const {
  return window_ == nullptr ? 1 : std::max(1, gtk_widget_get_scale_factor(window_));
}

WindowSnapshot GtkAppWindow::read() const {
  std::lock_guard lock(snapshot_mutex_);
  return snapshot_;
}

std::optional<Monitor> GtkAppWindow::live_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkWindow* native = gtk_widget_get_window(window_);
  GdkMonitor* monitor = nullptr;
  if (native != nullptr) {
    monitor = gdk_display_get_monitor_at_window(display, native);
  } else {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    monitor = gdk_display_get_monitor_at_point(display, x, y);
  }
  if (monitor == nullptr) return std::nullopt;
  return describe_monitor(display, monitor);
}

bool GtkAppWindow::refresh_monitor() {
  if (window_ == nullptr) return false;
  std::optional<Monitor> monitor = live_monitor();
  std::lock_guard lock(snapshot_mutex_);
  bool changed = snapshot_.monitor != monitor;
  snapshot_.monitor = std::move(monitor);
  return changed;
}

void GtkAppWindow::monitors_changed() {
  if (!refresh_monitor()) return;
  WindowEvent event{WindowEventKind::WorkAreaChanged};
  event.monitor = read().monitor;
  emit(event);
}

void GtkAppWindow::emit(WindowEvent event) {
  if (events_) events_(label_, event);
}

Status GtkAppWindow::show() {
  if (auto alive = require_alive(); !alive) return alive;
  open_page();
  page_->restore();
  hidden_with_owner_ = false;
  gtk_widget_show(window_);
  refresh_monitor();
  return {};
}

Status GtkAppWindow::hide() {
  if (auto alive = require_alive(); !alive) return alive;
  hidden_with_owner_ = false;
  hide_in_place();
  return {};
}

void GtkAppWindow::hide_in_place() {
  if (!gtk_widget_get_visible(window_)) return;
  Position at = read().position;
  gtk_widget_hide(window_);
  mapped_ = false;
  // GTK forgets a window's position when it is unmapped, and the window manager would place it
  // anew on the next show; asked for again, it is where the window comes back. A window manager
  // that pulls a newly mapped window onto the screen is asked once more after mapping.
  int k = scale();
  gtk_window_move(GTK_WINDOW(window_), floor_div(at.x, k), floor_div(at.y, k));
  return_to_ = Position{floor_div(at.x, k), floor_div(at.y, k)};
}

gboolean GtkAppWindow::on_property(GtkWidget*, GdkEventProperty* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (event->atom != frame_extents_atom() || gtk_widget_get_mapped(window->window_)) return FALSE;
  std::optional<Size> frame = frame_extents(event->window);
  if (!frame) return FALSE;
  std::lock_guard lock(window->snapshot_mutex_);
  const Size& inner = window->snapshot_.inner_size;
  window->snapshot_.outer_size = Size{inner.width + frame->width, inner.height + frame->height};
  return FALSE;
}

gboolean GtkAppWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  window->mapped_ = true;
  if (std::optional<Position> at = std::exchange(window->return_to_, std::nullopt)) {
    gtk_window_move(GTK_WINDOW(window->window_), at->x, at->y);
  }
  return FALSE;
}

Status GtkAppWindow::unminimize() {
  if (auto alive = require_alive(); !alive) return alive;
  gtk_window_deiconify(GTK_WINDOW(window_));
  return {};
}

Status GtkAppWindow::set_focus() {
  if (auto alive = require_alive(); !alive) return alive;
  // Window managers refuse to raise a window for a stale or missing timestamp.
  GdkWindow* native = gtk_widget_get_window(window_);
  guint32 now =
      native != nullptr && gtk_widget_get_mapped(window_) ? server_time(native) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(GTK_WINDOW(window_), now);
  return {};
}

Status GtkAppWindow::set_always_on_top(bool on_top) {
  if (auto alive = require_alive(); !alive) return alive;
  gtk_window_set_keep_above(GTK_WINDOW(window_), on_top);
  return {};
}

Status GtkAppWindow::set_ignore_cursor_events(bool ignore) {
  if (auto alive = require_alive(); !alive) return alive;
  // An empty input shape lets every click through to the window below; none restores it.
  return set_input_region(ignore ? std::optional<std::vector<Rect>>(std::vector<Rect>{})
                                 : std::nullopt);
}

Status GtkAppWindow::set_input_region(const std::optional<std::vector<Rect>>& region) {
  if (auto alive = require_alive(); !alive) return alive;
  combine_region(input_region_, region, gtk_widget_input_shape_combine_region);
  return {};
}

Status GtkAppWindow::set_shape(const std::optional<std::vector<Rect>>& region) {
  if (auto alive = require_alive(); !alive) return alive;
  combine_region(shape_, region, gtk_widget_shape_combine_region);
  return {};
}

void GtkAppWindow::combine_region(std::optional<std::optional<std::vector<Rect>>>& applied,
                                  const std::optional<std::vector<Rect>>& region,
                                  void (*combine)(GtkWidget*, cairo_region_t*)) {
  if (applied == region) return;
  applied = region;
  cairo_region_t* logical = region ? logical_region(*region, scale()) : nullptr;
  combine(window_, logical);
  if (logical != nullptr) cairo_region_destroy(logical);
  // A compositor that reads the shape with the window's next frame (XWayland's) gets one at once,
  // also from a page that draws nothing new.
  gtk_widget_queue_draw_area(window_, 0, 0, 1, 1);
}

void GtkAppWindow::renew_input_region() {
  // The whole window is what the compositor falls back to anyway.
  if (!input_region_ || !*input_region_) return;
  cairo_region_t* logical = logical_region(**input_region_, scale());
  corner_flipped_ = !corner_flipped_;
  if (corner_flipped_) {
    cairo_rectangle_int_t corner{0, 0, 1, 1};
    cairo_region_xor_rectangle(logical, &corner);
  }
  gtk_widget_input_shape_combine_region(window_, logical);
  cairo_region_destroy(logical);
}

Status GtkAppWindow::set_position(Position outer_position) {
  if (auto alive = require_alive(); !alive) return alive;
  int k = scale();
  int x = floor_div(outer_position.x, k);
  int y = floor_div(outer_position.y, k);
  // Until the window manager has mapped the window it may still place it anew (pulling a window
  // that reaches off the screen onto it): the position is asked for again once it is mapped.
  return_to_ = mapped_ ? std::nullopt : std::optional<Position>(Position{x, y});
  // GTK sends the move of a shown window at once and a resize only at its next layout, and a
  // window manager takes a window that grows to the right from where it stands as one to keep
  // wholly on the screen (openbox does): a move together with a resize is asked again after it.
  move_after_resize_.reset();
  if (const std::optional<Size>& sizing = pending_inner_size_.pending(); mapped_ && sizing) {
    move_after_resize_ = MoveAfterResize{Position{x, y}, *sizing};
  }
  gtk_window_move(GTK_WINDOW(window_), x, y);
  Position requested{x * k, y * k};
  pending_position_.request(requested, Clock::now());
  reconcile_later();
  std::lock_guard lock(snapshot_mutex_);
  snapshot_.position = requested;
  return {};
}

Status GtkAppWindow::set_size(Size inner_size) {
  if (auto alive = require_alive(); !alive) return alive;
  if (inner_size.width == 0 || inner_size.height == 0) return fail("window size must not be zero");
  int k = scale();
  // GTK holds the window to its minimum size; report what it will really get.
  int width = std::max<int>(min_width_, static_cast<int>(inner_size.width / k));
  int height = std::max<int>(min_height_, static_cast<int>(inner_size.height / k));
  GtkWindow* window = GTK_WINDOW(window_);
  // A window the user may not resize still follows the program's size.
  if (!gtk_window_get_resizable(window)) gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(window, width, height);
  Size requested = physical_size(width, height, k);
  pending_inner_size_.request(requested, Clock::now());
  if (const std::optional<Position>& moving = pending_position_.pending(); mapped_ && moving) {
    move_after_resize_ =
        MoveAfterResize{Position{floor_div(moving->x, k), floor_div(moving->y, k)}, requested};
  }
  reconcile_later();
  note_requested_size(requested);
  return {};
}

// The size asked for reads back at once; the window's frame, if any, keeps its width around it.
void GtkAppWindow::note_requested_size(Size requested) {
  std::lock_guard lock(snapshot_mutex_);
  std::int64_t frame_width = std::int64_t{snapshot_.outer_size.width} - snapshot_.inner_size.width;
  std::int64_t frame_height =
      std::int64_t{snapshot_.outer_size.height} - snapshot_.inner_size.height;
  snapshot_.inner_size = requested;
  snapshot_.outer_size =
      Size{static_cast<std::uint32_t>(requested.width + std::max<std::int64_t>(0, frame_width)),
           static_cast<std::uint32_t>(requested.height + std::max<std::int64_t>(0, frame_height))};
}

Status GtkAppWindow::set_bounds(Position outer_position, Size inner_size) {
  if (auto alive = require_alive(); !alive) return alive;
  if (inner_size.width == 0 || inner_size.height == 0) return fail("window size must not be zero");
  // Until it is mapped nothing shows; GTK sends both when it maps the window.
  if (!mapped_) {
    if (Status sized = set_size(inner_size); !sized) return sized;
    return set_position(outer_position);
  }
  int k = scale();
  int width = std::max<int>(min_width_, static_cast<int>(inner_size.width / k));
  int height = std::max<int>(min_height_, static_cast<int>(inner_size.height / k));
  int x = floor_div(outer_position.x, k);
  int y = floor_div(outer_position.y, k);
  GtkWindow* window = GTK_WINDOW(window_);
  // GTK's own request at its next layout asks for the size the window already has.
  if (!gtk_window_get_resizable(window)) gtk_widget_set_size_request(window_, width, height);
  gtk_window_resize(window, width, height);
  gdk_window_move_resize(gtk_widget_get_window(window_), x, y, width, height);
  Size requested = physical_size(width, height, k);
  Position at{x * k, y * k};
  // A window manager that keeps a growing window on the screen is asked for the place again.
  move_after_resize_ = MoveAfterResize{Position{x, y}, requested};
  auto now = Clock::now();
  pending_position_.request(at, now);
  pending_inner_size_.request(requested, now);
  reconcile_later();
  note_requested_size(requested);
  std::lock_guard lock(snapshot_mutex_);
  snapshot_.position = at;
  return {};
}

// WebKit hands over the frames of a new size a few frames late and shows older ones meanwhile,
// and a window manager moves a window's old picture before it sizes it: either shows the page
// displaced or empty. The picture taken now is drawn in its place on the screen instead.
Status GtkAppWindow::hold_frame() {
  if (auto alive = require_alive(); !alive) return alive;
  GdkWindow* native = gtk_widget_get_window(window_);
  if (native == nullptr || !mapped_) return {};
  int k = scale();
  HeldFrame held;
  held.picture.reset(gdk_window_create_similar_image_surface(native, CAIRO_FORMAT_ARGB32,
                                                             gdk_window_get_width(native) * k,
                                                             gdk_window_get_height(native) * k, k));
  cairo_t* cr = cairo_create(held.picture.get());
  gdk_cairo_set_source_window(cr, native, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  gdk_window_get_origin(native, &held.origin.x, &held.origin.y);
  held_frame_ = std::move(held);
  if (held_frame_limit_ != 0) g_source_remove(held_frame_limit_);
  held_frame_limit_ = g_timeout_add(
      static_cast<guint>(longest_held_frame_.count()),
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkAppWindow*>(self);
        window->held_frame_limit_ = 0;
        (void)window->release_frame();
        return G_SOURCE_REMOVE;
      },
      this);
  return {};
}

Status GtkAppWindow::release_frame() {
  if (auto alive = require_alive(); !alive) return alive;
  if (held_frame_limit_ != 0) g_source_remove(std::exchange(held_frame_limit_, 0));
  if (held_frame_.has_value()) {
    held_frame_.reset();
    gtk_widget_queue_draw(window_);
  }
  return {};
}

gboolean GtkAppWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // Ahead of the pixels drawn now, which reach the X server after it.
  if (window->input_region_each_frame_) window->renew_input_region();
  if (!window->held_frame_.has_value()) return FALSE;
  const HeldFrame& held = *window->held_frame_;
  Position origin;
  gdk_window_get_origin(gtk_widget_get_window(widget), &origin.x, &origin.y);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, held.picture.get(), held.origin.x - origin.x,
                           held.origin.y - origin.y);
  cairo_paint(cr);
  cairo_restore(cr);
  if (window->view_ == nullptr) return TRUE;
  // The page's frames go on being taken from it, where no one sees them: WebKit draws its next
  // frame only once the last one was shown.
  cairo_surface_t* unseen = cairo_surface_create_similar(
      cairo_get_target(cr), CAIRO_CONTENT_COLOR_ALPHA, gtk_widget_get_allocated_width(widget),
      gtk_widget_get_allocated_height(widget));
  cairo_t* unseen_cr = cairo_create(unseen);
  gtk_widget_draw(GTK_WIDGET(window->view_), unseen_cr);
  cairo_destroy(unseen_cr);
  cairo_surface_destroy(unseen);
  return TRUE;
}

Status GtkAppWindow::set_owner(WindowBackend& owner) {
  if (auto alive = require_alive(); !alive) return alive;
  auto* parent = dynamic_cast<GtkAppWindow*>(&owner);
  if (parent == nullptr || parent == this)
    return fail("owner is not another window of this backend");
  if (auto alive = parent->require_alive(); !alive) return alive;
  if (owner_ != nullptr) std::erase(owner_->owned_, this);
  owner_ = parent;
  parent->owned_.push_back(this);
  gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(parent->window_));
  gtk_window_set_destroy_with_parent(GTK_WINDOW(window_), TRUE);
  return {};
}

Status GtkAppWindow::start_dragging() {
  if (auto alive = require_alive(); !alive) return alive;
  if (!pressed_button_) return fail("no mouse button is held on the " + label_ + " window");
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  int x = 0;
  int y = 0;
  gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(window_), static_cast<gint>(*pressed_button_), x, y,
                             pressed_time_);
  return {};
}

Status GtkAppWindow::deliver_to_page(const PageMessage& message) {
  if (auto alive = require_alive(); !alive) return alive;
  return page_->deliver(message);
}

ReleasableWindow GtkAppWindow::releasable() const {
  return {.visible = window_ != nullptr && gtk_widget_get_visible(window_),
          .page_loaded = page_->loaded(),
          .shown_since_load = shown_since_load_,
          .loaded_ahead = loaded_ahead_,
          .hidden_since = hidden_since_,
          .release_after = release_hidden_after_,
          .kept = kept_};
}

Status GtkAppWindow::load_page_ahead() {
  if (auto alive = require_alive(); !alive) return alive;
  if (view_ != nullptr || gtk_widget_get_visible(window_)) return {};
  // Counted as hidden from now: a show that does not come leaves the page its whole delay.
  loaded_ahead_ = true;
  hidden_since_ = Clock::now();
  open_page();
  return {};
}

Status GtkAppWindow::keep_page(bool keep) {
  if (auto alive = require_alive(); !alive) return alive;
  if (kept_ == keep) return {};
  kept_ = keep;
  process_group_.changed();
  return {};
}

PageMessageSink GtkAppWindow::sink_for_new_view() {
  // A view being replaced may still post for a document on its way out; the page's first
  // message says its document has the bridge.
  return [this, view = ++views_made_](const PageSender& sender, const std::string& text) {
    if (view != views_made_) return;
    page_->document_spoke();
    messages_(sender, text);
  };
}

void GtkAppWindow::open_page() {
  if (window_ == nullptr || view_ != nullptr) return;
  // A view that joins a web process running other pages holds the main loop in its first draw,
  // up to 500 ms, for the process's first picture of it, which waits for the page's document and
  // styles, which come through this main loop: the view stays out of sight until its page
  // loaded.
  bool joins_running_process = process_group_.first_view() != nullptr;
  WebEngine::ViewRequest request = view_request_;
  request.session_storage = std::exchange(kept_session_storage_, {});
  view_ = engine_.create_view(request, sink_for_new_view());
  page_->attach(view_);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button_release), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  if (!joins_running_process) {
    show_view();
    return;
  }
  view_hold_limit_ = g_timeout_add(
      static_cast<guint>(kLongestViewHold.count()),
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkAppWindow*>(self);
        window->view_hold_limit_ = 0;
        window->show_view();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkAppWindow::show_view() {
  if (view_hold_limit_ != 0) g_source_remove(view_hold_limit_);
  view_hold_limit_ = 0;
  gtk_widget_show(GTK_WIDGET(view_));
}

void GtkAppWindow::release_page() {
  if (view_ == nullptr || !page_->loaded()) return;
  page_->stop_receiving();
  if (releasing_) g_cancellable_cancel(releasing_.get());
  releasing_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view_, kReadSessionStorage.data(),
                                      static_cast<gssize>(kReadSessionStorage.size()), nullptr,
                                      nullptr, releasing_.get(), on_session_storage, this);
}

void GtkAppWindow::on_session_storage(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Cancelled: the window went, or a later release took over.
  bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  std::string entries;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    entries = text;
    g_free(text);
  }
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (!cancelled) static_cast<GtkAppWindow*>(self)->drop_view(entries);
}

void GtkAppWindow::drop_view(const std::string& session_storage) {
  releasing_.reset();
  if (window_ == nullptr || view_ == nullptr) return;
  // Shown again meanwhile, or kept by its page: the page stays where it is and takes what was
  // held for it.
  if (gtk_widget_get_visible(window_) || kept_) {
    page_->document_spoke();
    return;
  }
  kept_session_storage_ = session_storage;
  loaded_ahead_ = false;
  g_signal_handlers_disconnect_by_data(view_, this);
  page_->detach();
  if (view_hold_limit_ != 0) g_source_remove(view_hold_limit_);
  view_hold_limit_ = 0;
  // The window's container holds the view's only reference: the view goes, and with the last
  // view of the group's process, the process.
  gtk_container_remove(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  view_ = nullptr;
  process_group_.changed();
}

void GtkAppWindow::page_loading() {
  shown_since_load_ = window_ != nullptr && gtk_widget_get_visible(window_);
  process_group_.changed();
}

void GtkAppWindow::page_load_ended() {
  if (view_hold_limit_ != 0) show_view();
}

void GtkAppWindow::page_gone() { process_group_.changed(); }

Result<Position> GtkAppWindow::outer_position() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.position;
}

Result<Position> GtkAppWindow::inner_position() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.inner_position;
}

Result<Size> GtkAppWindow::outer_size() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.outer_size;
}

Result<Size> GtkAppWindow::inner_size() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.inner_size;
}

Result<double> GtkAppWindow::scale_factor() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.scale;
}

Result<bool> GtkAppWindow::is_visible() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.visible;
}

Result<bool> GtkAppWindow::is_minimized() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.minimized;
}

Result<std::optional<Monitor>> GtkAppWindow::current_monitor() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.monitor;
}

Result<bool> GtkAppWindow::is_composited() const {
  WindowSnapshot state = read();
  if (!state.alive) return fail(label_ + " window destroyed");
  return state.composited;
}

void GtkAppWindow::composited_changed(bool composited) {
  if (window_ == nullptr) return;
  {
    std::lock_guard lock(snapshot_mutex_);
    if (snapshot_.composited == composited) return;
    snapshot_.composited = composited;
  }
  WindowEvent event{WindowEventKind::CompositedChanged};
  event.composited = composited;
  emit(event);
}

// Asked of the X server for the client window itself (XTranslateCoordinates): a reparenting
// window manager's frame moves the content away from the outer corner.
Position GtkAppWindow::client_origin() const {
  GdkWindow* native = gtk_widget_get_window(window_);
  int x = 0;
  int y = 0;
  if (native != nullptr) {
    gdk_window_get_origin(native, &x, &y);
  } else {
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  }
  int k = scale();
  return Position{x * k, y * k};
}

void GtkAppWindow::apply_configure(int inner_width, int inner_height) {
  int k = scale();
  auto now = Clock::now();
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  Size actual_inner = physical_size(inner_width, inner_height, k);
  Position position = pending_position_.reconcile(Position{x * k, y * k}, now);
  Size inner = pending_inner_size_.reconcile(actual_inner, now);
  Size outer = inner;
  if (GdkWindow* native = gtk_widget_get_window(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(native, &frame);
    Size actual_outer = physical_size(frame.width, frame.height, k);
    outer = Size{
        inner.width +
            (actual_outer.width > actual_inner.width ? actual_outer.width - actual_inner.width : 0),
        inner.height + (actual_outer.height > actual_inner.height
                            ? actual_outer.height - actual_inner.height
                            : 0)};
  }
  std::optional<Monitor> monitor = live_monitor();
  Position origin = client_origin();
  {
    std::lock_guard lock(snapshot_mutex_);
    snapshot_.position = position;
    snapshot_.inner_position = origin;
    snapshot_.inner_size = inner;
    snapshot_.outer_size = outer;
    snapshot_.scale = k;
    snapshot_.monitor = std::move(monitor);
  }
  // GTK reports moves and resizes as one configure event; the program hears them apart.
  if (position != emitted_position_) {
    emitted_position_ = position;
    WindowEvent moved{WindowEventKind::Moved};
    moved.position = position;
    emit(moved);
  }
  if (window_ != nullptr && inner != emitted_inner_size_) {
    emitted_inner_size_ = inner;
    WindowEvent resized{WindowEventKind::Resized};
    resized.size = inner;
    emit(resized);
  }
}

void GtkAppWindow::reconcile_later() {
  if (reconcile_source_ != 0) g_source_remove(reconcile_source_);
  // A request the window manager refused or changed sends no further configure event; once the
  // patience is over, the window's real geometry is read back without one.
  auto wait = PendingValue<Position>::kPatience + std::chrono::milliseconds(100);
  reconcile_source_ = g_timeout_add(
      static_cast<guint>(wait.count()),
      [](gpointer self) -> gboolean {
        auto* window = static_cast<GtkAppWindow*>(self);
        window->reconcile_source_ = 0;
        if (window->window_ != nullptr) {
          int width = 0;
          int height = 0;
          gtk_window_get_size(GTK_WINDOW(window->window_), &width, &height);
          window->apply_configure(width, height);
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkAppWindow::owner_iconified(bool iconified) {
  if (window_ == nullptr) return;
  if (iconified && gtk_widget_get_visible(window_)) {
    hide_in_place();
    hidden_with_owner_ = true;
  } else if (!iconified && hidden_with_owner_) {
    hidden_with_owner_ = false;
    gtk_widget_show(window_);
  }
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  WindowEvent event{WindowEventKind::CloseRequested};
  if (window->events_) window->events_(window->label_, event);
  return event.close_vetoed() ? TRUE : FALSE;
}

void GtkAppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  {
    std::lock_guard lock(window->snapshot_mutex_);
    window->snapshot_.alive = false;
    window->snapshot_.visible = false;
  }
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->page_->detach();
  window->process_group_.changed();
  window->emit(WindowEvent{WindowEventKind::Destroyed});
}

void GtkAppWindow::move_again_after_resize(int inner_width, int inner_height) {
  int k = scale();
  if (!move_after_resize_ ||
      physical_size(inner_width, inner_height, k) != move_after_resize_->size) {
    return;
  }
  Position again = std::exchange(move_after_resize_, std::nullopt)->at;
  int x = 0;
  int y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  if (x == again.x && y == again.y) return;
  gtk_window_move(GTK_WINDOW(window_), again.x, again.y);
  pending_position_.request(Position{again.x * k, again.y * k}, Clock::now());
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  // Only what the window system reports counts as the resize applied, not GTK's own request.
  window->move_again_after_resize(event->width, event->height);
  window->apply_configure(event->width, event->height);
  return FALSE;
}

gboolean GtkAppWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) == 0) return FALSE;
  bool iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  {
    std::lock_guard lock(window->snapshot_mutex_);
    window->snapshot_.minimized = iconified;
  }
  std::vector<GtkAppWindow*> owned = window->owned_;
  for (GtkAppWindow* child : owned) child->owner_iconified(iconified);
  return FALSE;
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->emit(WindowEvent{WindowEventKind::Focused});
  return FALSE;
}

gboolean GtkAppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->emit(WindowEvent{WindowEventKind::Unfocused});
  return FALSE;
}

void GtkAppWindow::on_scale_notify(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (window->window_ == nullptr) return;
  int k = window->scale();
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window->window_), &width, &height);
  Size inner = physical_size(width, height, k);
  {
    std::lock_guard lock(window->snapshot_mutex_);
    if (window->snapshot_.scale == k) return;
    window->snapshot_.scale = k;
    window->snapshot_.inner_size = inner;
  }
  window->refresh_monitor();
  WindowEvent event{WindowEventKind::ScaleFactorChanged};
  event.scale_factor = k;
  event.size = inner;
  window->emit(event);
}

void GtkAppWindow::on_visibility(GtkWidget* widget, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  bool visible = gtk_widget_get_visible(widget);
  {
    std::lock_guard lock(window->snapshot_mutex_);
    window->snapshot_.visible = visible;
  }
  if (visible) {
    window->shown_since_load_ = true;
    window->loaded_ahead_ = false;
  } else {
    window->hidden_since_ = std::chrono::steady_clock::now();
  }
  window->process_group_.changed();
}

gboolean GtkAppWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkAppWindow*>(self);
  if (event->type == GDK_BUTTON_PRESS) {
    window->pressed_button_ = event->button;
    window->pressed_time_ = event->time;
  }
  return FALSE;
}

gboolean GtkAppWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  static_cast<GtkAppWindow*>(self)->pressed_button_.reset();
  return FALSE;
}

}  // namespace nuvel::fw::gtk
