/*
 * Plays the window system in memory: windows, monitors, cursor, tray and main loop are plain
 * state. Setters such as set_cursor() fix what later queries answer, while methods such as
 * inject_moved() change a window's model and then pass an event to the host given to set_host().
 * mutex_ guards shared backend state, each window model has its own mutex, and the task queue has
 * another. Code that walks the windows copies the list under mutex_, releases it, then locks the
 * windows one by one; the host is called after these locks are released. Posted tasks wait until
 * run_pending() takes them, directly or through run() or run_until().
 */
#include "framework/headless/headless_backend.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <ranges>

#include "framework/headless/headless_window.h"

namespace nuvel::fw {
namespace {

// Compact output with non-ASCII text left as it is. Invalid UTF-8 becomes the replacement
// character, where the library's default handler would throw.
std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The right and bottom edges are exclusive: a monitor at x 0 with width 1920 holds 1919 but not
// 1920, which belongs to a neighbour on its right. The sums are 64-bit so that a far position plus
// a size cannot overflow.
bool contains(const Monitor& monitor, std::int64_t x, std::int64_t y) {
  return x >= monitor.position.x && y >= monitor.position.y &&
         x < static_cast<std::int64_t>(monitor.position.x) + monitor.size.width &&
         y < static_cast<std::int64_t>(monitor.position.y) + monitor.size.height;
}

}  // namespace

// The constructing thread counts as the main thread until run() is called, perhaps from another
// one. The default work area is 40 pixels shorter than the monitor, so the two can be told apart.
HeadlessBackend::HeadlessBackend() : main_thread_(std::this_thread::get_id()) {
  Monitor monitor;
  monitor.name = "headless-0";
  monitor.size = {1920, 1080};
  monitor.work_area = {{0, 0}, {1920, 1040}};
  monitors_.push_back(monitor);
}

HeadlessBackend::~HeadlessBackend() = default;

// --- configuration ---

void HeadlessBackend::set_monitors(std::vector<Monitor> monitors, std::size_t primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void HeadlessBackend::set_cursor(Result<Position> cursor) {
  std::lock_guard lock(mutex_);
  cursor_ = std::move(cursor);
}

void HeadlessBackend::set_cursor_seen(bool seen) {
  std::lock_guard lock(mutex_);
  cursor_seen_ = seen;
}

void HeadlessBackend::set_input_regions(bool supported) {
  std::lock_guard lock(mutex_);
  input_regions_ = supported;
}

void HeadlessBackend::set_frame_extents(Size extra) {
  std::lock_guard lock(mutex_);
  frame_extents_ = extra;
}

void HeadlessBackend::set_geometry_events(bool enabled) {
  std::lock_guard lock(mutex_);
  geometry_events_ = enabled;
}

void HeadlessBackend::fail_next(std::string label, std::string operation, std::string error) {
  std::lock_guard lock(mutex_);
  // Errors queue up per label and operation: two calls for the same pair make the next two such
  // operations fail, in the order given.
  failures_[{std::move(label), std::move(operation)}].push_back(std::move(error));
}

void HeadlessBackend::set_quit_fails(bool fails) {
  std::lock_guard lock(mutex_);
  quit_fails_ = fails;
}

// Uses up the oldest error queued for this label and operation; none means the operation should go
// ahead. An emptied queue stays in the map, hence the check for empty as well as for a missing
// entry.
std::optional<std::string> HeadlessBackend::take_failure(std::string_view label,
                                                         std::string_view operation) {
  std::lock_guard lock(mutex_);
  auto found = failures_.find(std::pair<std::string, std::string>(label, operation));
  if (found == failures_.end() || found->second.empty()) return std::nullopt;
  std::string error = std::move(found->second.front());
  found->second.pop_front();
  return error;
}

// --- windows ---

std::shared_ptr<HeadlessBackend::WindowModel> HeadlessBackend::model(std::string_view label) const {
  std::lock_guard lock(mutex_);
  // The newest window of that label: a label is reused only after its window was destroyed.
  for (const auto& window : std::ranges::reverse_view(windows_)) {
    if (window->label == label) return window;
  }
  return nullptr;
}

// Returns a copy taken under the window's lock, so it does not follow later changes. A destroyed
// window is still found, with its destroyed flag set, until a newer one takes the label.
std::optional<HeadlessWindowState> HeadlessBackend::window(std::string_view label) const {
  auto found = model(label);
  if (!found) return std::nullopt;
  std::lock_guard lock(found->mutex);
  return found->state;
}

std::vector<std::string> HeadlessBackend::operations(std::string_view label) const {
  auto found = model(label);
  if (!found) return {};
  std::lock_guard lock(found->mutex);
  return found->operations;
}

void HeadlessBackend::pin_monitor(std::string_view label, std::optional<std::size_t> monitor) {
  if (auto found = model(label)) {
    std::lock_guard lock(found->mutex);
    found->state.pinned_monitor = monitor;
  }
}

void HeadlessBackend::set_minimized(std::string_view label, bool minimized) {
  if (auto found = model(label)) {
    std::lock_guard lock(found->mutex);
    found->state.minimized = minimized;
  }
}

std::optional<Monitor> HeadlessBackend::monitor_for(const HeadlessWindowState& state) const {
  std::lock_guard lock(mutex_);
  // A pinned index overrides the geometry, and one past the end of the list gives none instead of
  // falling back to the window's centre.
  if (state.pinned_monitor) {
    if (*state.pinned_monitor < monitors_.size()) return monitors_[*state.pinned_monitor];
    return std::nullopt;
  }
  // The centre decides: a window at x 1800 that is 400 wide has its centre at 2000, so it is not
  // on a 1920-wide monitor at 0 even though its left part is. With no monitor under the centre the
  // answer is none.
  std::int64_t x = static_cast<std::int64_t>(state.outer_position.x) + state.outer_size.width / 2;
  std::int64_t y = static_cast<std::int64_t>(state.outer_position.y) + state.outer_size.height / 2;
  for (const Monitor& monitor : monitors_) {
    if (contains(monitor, x, y)) return monitor;
  }
  return std::nullopt;
}

// Keeps at most one window focused. The others lose the flag silently; no Unfocused event is
// reported for them.
void HeadlessBackend::clear_focus_except(const WindowModel* keep) {
  std::vector<std::shared_ptr<WindowModel>> all;
  {
    std::lock_guard lock(mutex_);
    all = windows_;
  }
  for (const auto& other : all) {
    if (other.get() == keep) continue;
    std::lock_guard lock(other->mutex);
    other->state.focused = false;
  }
}

// --- window events ---

void HeadlessBackend::report(std::string_view label, WindowEvent& event) {
  BackendHost* host;
  {
    std::lock_guard lock(mutex_);
    host = host_;
  }
  // Called after the lock is released, because a handler may call back into methods that take
  // mutex_. The event goes by reference so that a veto set by the handler reaches
  // inject_close_requested().
  if (host != nullptr) host->on_window_event(std::string(label), event);
}

void HeadlessBackend::destroy(const std::shared_ptr<WindowModel>& window) {
  {
    std::lock_guard lock(window->mutex);
    // A repeated call ends here, so each window reports Destroyed once. Setting the flag before
    // visiting the owned windows also stops the recursion if owners form a circle.
    if (window->state.destroyed) return;
    window->state.destroyed = true;
    window->state.visible = false;
    window->state.focused = false;
  }
  std::vector<std::shared_ptr<WindowModel>> all;
  {
    std::lock_guard lock(mutex_);
    all = windows_;
  }
  // Owned windows go first, as the window system destroys them with their owner.
  for (const auto& other : all) {
    bool owned;
    {
      std::lock_guard lock(other->mutex);
      owned = other->state.owner == window->label;
    }
    // Runs after the other window's lock is released, since destroy() takes that same lock. If
    // "chat" is owned by "pet", destroying "pet" reports Destroyed for "chat" first and for "pet"
    // last.
    if (owned) destroy(other);
  }
  WindowEvent event{WindowEventKind::Destroyed};
  report(window->label, event);
}

// True means that a handler vetoed the close and the window stays. False covers both a window that
// was destroyed and a label that no window has.
bool HeadlessBackend::inject_close_requested(std::string_view label) {
  auto found = model(label);
  if (!found) return false;
  WindowEvent event{WindowEventKind::CloseRequested};
  report(label, event);
  if (event.close_vetoed()) return true;
  destroy(found);
  return false;
}

void HeadlessBackend::inject_destroyed(std::string_view label) {
  if (auto found = model(label)) destroy(found);
}

void HeadlessBackend::inject_moved(std::string_view label, Position outer_position) {
  // The model changes before the event goes out, so a handler that reads the window back sees the
  // new position. The event is reported even when no window has the label.
  if (auto found = model(label)) {
    std::lock_guard lock(found->mutex);
    found->state.outer_position = outer_position;
  }
  WindowEvent event{WindowEventKind::Moved};
  event.position = outer_position;
  report(label, event);
}

void HeadlessBackend::inject_resized(std::string_view label, Size inner_size) {
  if (auto found = model(label)) {
    Size extra;
    {
      std::lock_guard lock(mutex_);
      extra = frame_extents_;
    }
    std::lock_guard lock(found->mutex);
    found->state.inner_size = inner_size;
    // The size given is the inner one, and a decorated window adds the frame: 800 x 600 with
    // extents of 2 x 30 becomes 802 x 630 outside. Without decorations both sizes are equal.
    found->state.outer_size = inner_size;
    if (found->state.config.decorations) {
      found->state.outer_size.width += extra.width;
      found->state.outer_size.height += extra.height;
    }
  }
  WindowEvent event{WindowEventKind::Resized};
  event.size = inner_size;
  report(label, event);
}

void HeadlessBackend::inject_composited(bool composited) {
  std::vector<std::shared_ptr<WindowModel>> all;
  {
    std::lock_guard lock(mutex_);
    composited_ = composited;
    all = windows_;
  }
  for (const auto& window : all) {
    {
      std::lock_guard lock(window->mutex);
      // Destroyed windows stay in the list but get no more of these events.
      if (window->state.destroyed) continue;
    }
    WindowEvent event{WindowEventKind::CompositedChanged};
    event.composited = composited;
    report(window->label, event);
  }
}

void HeadlessBackend::inject_scale_changed(std::string_view label, double scale_factor,
                                           Size inner_size) {
  if (auto found = model(label)) {
    std::lock_guard lock(found->mutex);
    found->state.scale_factor = scale_factor;
    found->state.inner_size = inner_size;
  }
  WindowEvent event{WindowEventKind::ScaleFactorChanged};
  event.scale_factor = scale_factor;
  event.size = inner_size;
  report(label, event);
}

void HeadlessBackend::inject_focus(std::string_view label, bool focused) {
  auto found = model(label);
  if (found) {
    std::lock_guard lock(found->mutex);
    found->state.focused = focused;
  }
  // Gaining focus takes it from the other windows; losing it changes this window alone. The
  // window's own lock is already released, as clear_focus_except() locks the windows in turn.
  if (found && focused) clear_focus_except(found.get());
  WindowEvent event{focused ? WindowEventKind::Focused : WindowEventKind::Unfocused};
  report(label, event);
}

void HeadlessBackend::inject_event(std::string_view label, WindowEvent event) {
  report(label, event);
}

// --- pages ---

void HeadlessBackend::send_page_message(std::string_view label, const std::string& text,
                                        PageFrame frame) {
  BackendHost* host;
  {
    std::lock_guard lock(mutex_);
    host = host_;
  }
  if (host == nullptr) return;
  // The first flag is false for a subframe and the second for a foreign origin. Each case clears
  // just one of them, so a host's checks can be tested separately.
  PageSender sender{std::string(label), frame != PageFrame::subframe,
                    frame != PageFrame::foreign_origin};
  host->on_page_message(sender, text);
}

// Sends a command as a page would and looks for its answer among the messages the page received
// meanwhile. It does not wait or run posted tasks, so a command that answers later gives none
// here, and its answer has to be looked for in page_messages().
std::optional<HeadlessAnswer> HeadlessBackend::invoke(std::string_view label, std::string_view cmd,
                                                      std::string_view args_json, PageFrame frame) {
  std::uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = next_invoke_id_++;
  }
  // The arguments are pasted in unescaped and must be valid JSON already, while the command name
  // is encoded. Id 7, command "ping" and arguments {} give
  // {"kind":"invoke","id":7,"cmd":"ping","args":{}}.
  std::string text = R"({"kind":"invoke","id":)" + std::to_string(id) + R"(,"cmd":)" +
                     JsonText::string(cmd).text + R"(,"args":)" + std::string(args_json) + "}";
  std::size_t seen = page_messages(label).size();
  send_page_message(label, text, frame);

  std::vector<std::string> messages = page_messages(label);
  for (std::size_t i = seen; i < messages.size(); ++i) {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and is skipped. The id check passes over answers to other invocations.
    auto message = nlohmann::ordered_json::parse(messages[i], nullptr, false);
    if (!message.is_object() || message.value("kind", "") != "answer" ||
        message.value("id", std::uint64_t{0}) != id)
      continue;
    HeadlessAnswer answer;
    answer.ok = message.value("ok", false);
    if (answer.ok) {
      // A missing value reads as null, because indexing a mutable object inserts one; the answer
      // then holds the text "null".
      answer.value = dump(message["value"]);
    } else {
      const auto& error = message["error"];
      // A string error is returned without JSON quotes; any other error is returned as JSON text.
      answer.error = error.is_string() ? error.get<std::string>() : dump(error);
    }
    return answer;
  }
  return std::nullopt;
}

std::vector<std::string> HeadlessBackend::page_messages(std::string_view label) const {
  auto found = model(label);
  if (!found) return {};
  std::lock_guard lock(found->mutex);
  return found->page_messages;
}

std::vector<HeadlessEvent> HeadlessBackend::received_events(std::string_view label) const {
  std::vector<HeadlessEvent> events;
  for (const std::string& text : page_messages(label)) {
    auto message = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!message.is_object() || message.value("kind", "") != "event") continue;
    HeadlessEvent event;
    event.event = message.value("event", "");
    // The target is filled in only from a string, so an absent or null one stays none.
    if (const auto& target = message["target"]; target.is_string())
      event.target = target.get<std::string>();
    event.payload = dump(message["payload"]);
    events.push_back(std::move(event));
  }
  return events;
}

std::vector<HeadlessEvent> HeadlessBackend::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

std::vector<HeadlessEvent> HeadlessBackend::emitted(std::string_view event) const {
  std::vector<HeadlessEvent> matching;
  std::lock_guard lock(mutex_);
  for (const HeadlessEvent& entry : emitted_) {
    if (entry.event == event) matching.push_back(entry);
  }
  return matching;
}

// Empties the logs but leaves windows, tray, queued failures and settings as they are, so a test
// can look at just what its next step causes.
void HeadlessBackend::clear_logs() {
  std::vector<std::shared_ptr<WindowModel>> all;
  {
    std::lock_guard lock(mutex_);
    emitted_.clear();
    if (tray_) tray_->operations.clear();
    all = windows_;
  }
  for (const auto& window : all) {
    std::lock_guard lock(window->mutex);
    window->operations.clear();
    window->page_messages.clear();
  }
}

// Feeds emitted(), with the payload text kept as given. received_events() instead parses what
// arrived at one page, so the two can differ.
void HeadlessBackend::note_event(std::string_view event, const std::optional<std::string>& target,
                                 const JsonText& payload) {
  std::lock_guard lock(mutex_);
  emitted_.push_back({std::string(event), target, payload.text});
}

// --- tray ---

bool HeadlessBackend::has_tray() const {
  std::lock_guard lock(mutex_);
  return tray_ != nullptr;
}

// False while a tray is in place and also when none was created; has_tray() tells these apart, and
// stays true after the removal.
bool HeadlessBackend::tray_removed() const {
  std::lock_guard lock(mutex_);
  return tray_ != nullptr && tray_->removed;
}

void HeadlessBackend::set_tray_shown(bool shown) {
  std::lock_guard lock(mutex_);
  tray_shown_ = shown;
}

std::vector<TrayMenuItem> HeadlessBackend::tray_items() const {
  std::lock_guard lock(mutex_);
  return tray_ ? tray_->config.items : std::vector<TrayMenuItem>();
}

std::optional<TraySpec> HeadlessBackend::tray_spec() const {
  std::lock_guard lock(mutex_);
  if (!tray_) return std::nullopt;
  return tray_->config;
}

std::vector<std::string> HeadlessBackend::tray_operations() const {
  std::lock_guard lock(mutex_);
  return tray_ ? tray_->operations : std::vector<std::string>();
}

bool HeadlessBackend::click_tray(std::string_view id) {
  BackendHost* host;
  {
    std::lock_guard lock(mutex_);
    if (!tray_ || tray_->removed || host_ == nullptr) return false;
    bool clickable = false;
    for (const TrayMenuItem& item : tray_->config.items) {
      // Separators, disabled items and unknown ids cannot be clicked. The choice is made under the
      // lock, but the host is called after it, so its handler may query or change the tray.
      if (!item.separator && item.enabled && item.id == id) clickable = true;
    }
    if (!clickable) return false;
    host = host_;
  }
  host->on_tray_item(std::string(id));
  return true;
}

Result<std::unique_ptr<TrayBackend>> HeadlessBackend::create_tray(const TraySpec& config) {
  if (auto error = take_failure("tray", "create_tray")) return fail(*error);
  auto model = std::make_shared<TrayModel>();
  model->config = config;
  std::lock_guard lock(mutex_);
  // The backend shares the model with the tray object it hands out, so tests can still read it
  // after that object is gone. A later tray takes the place of the earlier one here.
  tray_ = model;
  return std::unique_ptr<TrayBackend>(std::make_unique<HeadlessTray>(*this, std::move(model)));
}

// --- loop ---

void HeadlessBackend::post(std::function<void()> task) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  queue_ready_.notify_all();
}

bool HeadlessBackend::on_main_thread() const {
  return main_thread_.load() == std::this_thread::get_id();
}

// Each task runs with the queue unlocked, so it may post more; those run in the same call and are
// counted too. A task that keeps posting itself would therefore keep this from returning.
std::size_t HeadlessBackend::run_pending() {
  std::size_t count = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(queue_mutex_);
      if (queue_.empty()) return count;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++count;
  }
}

// The condition is checked after each drain of the queue. A change made on another thread without
// a post() wakes nothing, so it is noticed at the next post or at the deadline. The timeout does
// not interrupt a running task.
bool HeadlessBackend::run_until(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    std::unique_lock lock(queue_mutex_);
    // The predicate also catches a task posted between the drain above and this lock, whose
    // notification nobody was waiting for.
    if (!queue_ready_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
      // run_pending() takes the same mutex, so it must be released first. This last drain and
      // check give tasks that arrived right at the deadline their chance.
      lock.unlock();
      run_pending();
      return done();
    }
  }
}

// Does not block as a real loop would: it runs the ready callback and the tasks queued so far,
// then returns to the test. Without a quit() by then the result is kStillRunning, and the test
// goes on with run_pending() or run_until().
int HeadlessBackend::run(std::function<void()> on_ready) {
  main_thread_ = std::this_thread::get_id();
  on_ready();
  run_pending();
  std::lock_guard lock(mutex_);
  return exit_code_.value_or(kStillRunning);
}

bool HeadlessBackend::quit(int code) {
  std::lock_guard lock(mutex_);
  if (quit_fails_) return false;
  // After quit(3), a later quit(0) still succeeds but the code stays 3. Queued tasks are not
  // dropped; run_pending() does not look at the exit code.
  if (!exit_code_) exit_code_ = code;  // the loop ends on the first request
  return true;
}

std::optional<int> HeadlessBackend::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

bool HeadlessBackend::torn_down() const {
  std::lock_guard lock(mutex_);
  return torn_down_;
}

void HeadlessBackend::tear_down_visible() {
  std::vector<std::shared_ptr<WindowModel>> all;
  {
    std::lock_guard lock(mutex_);
    torn_down_ = true;
    if (tray_) tray_->removed = true;
    all = windows_;
  }
  for (const auto& window : all) {
    std::lock_guard lock(window->mutex);
    // Windows are hidden but not marked destroyed, and no events are reported.
    window->state.visible = false;
  }
}

// --- screen ---

bool HeadlessBackend::inject_screen_unseen(bool unseen) {
  // False means that nobody watches the screen. Repeating the current value returns true without
  // calling the watcher, which hears changes only.
  if (!screen_watcher_) return false;
  if (unseen != screen_unseen_) {
    screen_unseen_ = unseen;
    screen_watcher_(unseen);
  }
  return true;
}

// --- Backend ---

void HeadlessBackend::watch_screen(const std::function<void(bool unseen)>& changed) {
  screen_watcher_ = changed;
}

void HeadlessBackend::set_host(BackendHost* host) {
  std::lock_guard lock(mutex_);
  host_ = host;
}

std::vector<Monitor> HeadlessBackend::monitors() const {
  std::lock_guard lock(mutex_);
  return monitors_;
}

std::optional<Monitor> HeadlessBackend::primary_monitor() const {
  std::lock_guard lock(mutex_);
  // set_monitors() stores the index unchecked, so an empty list or an index past its end is
  // handled here as no primary monitor.
  if (primary_ >= monitors_.size()) return std::nullopt;
  return monitors_[primary_];
}

Result<Position> HeadlessBackend::cursor_position() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

Result<CursorReading> HeadlessBackend::read_cursor() const {
  std::lock_guard lock(mutex_);
  // A cursor set to an error fails the read, whereas an unseen cursor succeeds with its position
  // and a false flag. cursor_position() leaves that flag out.
  if (!cursor_) return fail(cursor_.error());
  return CursorReading{*cursor_, cursor_seen_};
}

bool HeadlessBackend::supports_input_regions() const {
  std::lock_guard lock(mutex_);
  return input_regions_;
}

Result<std::unique_ptr<WindowBackend>> HeadlessBackend::create_window(const WindowSpec& config,
                                                                      const AppContext&) {
  if (auto error = take_failure(config.label, "create_window")) return fail(*error);
  if (auto existing = model(config.label)) {
    std::lock_guard lock(existing->mutex);
    // A label can be used again once its window is destroyed; the old model stays in the list, and
    // model() finds the newer one.
    if (!existing->state.destroyed) return fail("window " + config.label + " already exists");
  }

  auto window = std::make_shared<WindowModel>();
  window->label = config.label;
  HeadlessWindowState& state = window->state;
  state.config = config;
  state.page_waiting = config.defer_page;
  // Stands in, with the default scale factor, when there is no valid primary monitor.
  Rect work_area{{0, 0}, {1920, 1040}};
  Size extra;
  {
    std::lock_guard lock(mutex_);
    if (primary_ < monitors_.size()) {
      state.scale_factor = monitors_[primary_].scale_factor;
      work_area = monitors_[primary_].work_area;
    }
    extra = frame_extents_;
  }
  // The configured size is logical and the model's is physical: 100 at a scale of 1.5 becomes 150.
  // Halves round away from zero.
  state.inner_size = {static_cast<std::uint32_t>(std::lround(config.width * state.scale_factor)),
                      static_cast<std::uint32_t>(std::lround(config.height * state.scale_factor))};
  state.outer_size = state.inner_size;
  if (config.decorations) {
    state.outer_size.width += extra.width;
    state.outer_size.height += extra.height;
  }
  state.outer_position = work_area.position;
  if (config.center) {
    // The subtraction is signed, so a window wider than the work area gets a negative offset: 1920
    // minus 2000, halved, is -40. Unsigned sizes would wrap to a huge number. An 800-wide window
    // gets 560.
    state.outer_position.x +=
        static_cast<std::int32_t>((static_cast<std::int64_t>(work_area.size.width) -
                                   static_cast<std::int64_t>(state.outer_size.width)) /
                                  2);
    state.outer_position.y +=
        static_cast<std::int32_t>((static_cast<std::int64_t>(work_area.size.height) -
                                   static_cast<std::int64_t>(state.outer_size.height)) /
                                  2);
  }
  state.visible = config.visible;
  state.focused = config.visible && config.focus;
  state.always_on_top = config.always_on_top;
  // Copied before the window joins the list, since from then on other threads can reach the state
  // and it has to be read under the window's lock.
  const bool focused = state.focused;
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(window);
  }
  if (focused) clear_focus_except(window.get());
  return std::unique_ptr<WindowBackend>(std::make_unique<HeadlessWindow>(*this, window));
}

}  // namespace nuvel::fw
