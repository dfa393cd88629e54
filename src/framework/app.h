#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/app_context.h"
#include "framework/backend.h"
#include "framework/json_text.h"
#include "framework/result.h"
#include "framework/tray.h"
#include "framework/window_event.h"

namespace nuvel::fw {

class App;
class AppCore;
struct WindowSlot;

// A handle to one configured window. Operations asked from a thread other than the main thread
// are posted to the main loop (and answer success at once); queries answer from any thread.
// After the window was destroyed every call fails with "<label> window destroyed".
class Window {
 public:
  const std::string& label() const;

  Status show() const;
  Status hide() const;
  Status unminimize() const;
  Status set_focus() const;
  // A change of the state is reported to the window-event handler as AlwaysOnTopChanged.
  Status set_always_on_top(bool on_top) const;
  // While yielded the window is not kept above others; its always-on-top state stays as it is
  // (and may still change), and holds again once the yield ends.
  Status yield_always_on_top(bool yielded) const;
  Status set_ignore_cursor_events(bool ignore) const;
  // Rectangles relative to the window's top-left corner (physical pixels); none = all of it.
  Status set_input_region(std::optional<std::vector<Rect>> region) const;
  Status set_shape(std::optional<std::vector<Rect>> region) const;
  Status set_position(Position outer_position) const;
  Status set_size(Size inner_size) const;
  Status set_bounds(Position outer_position, Size inner_size) const;
  // See WindowBackend::hold_frame.
  Status hold_frame() const;
  Status release_frame() const;
  // See WindowBackend::keep_page.
  Status keep_page(bool keep) const;
  // See WindowBackend::load_page_ahead.
  Status load_page_ahead() const;
  Status set_owner(const Window& owner) const;

  Result<Position> outer_position() const;
  Result<Position> inner_position() const;
  Result<Size> outer_size() const;
  Result<Size> inner_size() const;
  Result<double> scale_factor() const;
  Result<bool> is_visible() const;
  Result<bool> is_minimized() const;
  // The state as last set (from the configuration until then), also while yielded.
  Result<bool> is_always_on_top() const;
  Result<std::optional<Monitor>> current_monitor() const;
  Result<bool> is_composited() const;

  explicit Window(std::shared_ptr<WindowSlot> slot) : slot_(std::move(slot)) {}

 private:
  std::shared_ptr<WindowSlot> slot_;
};

// A page command on its way to an answer. Answered exactly once; a request that leaves the
// dispatcher unanswered is answered by the framework as an unknown command.
class CommandRequest {
 public:
  using Responder = std::function<void(bool ok, const JsonText& value)>;

  CommandRequest(App& app, std::string caller_label, std::string name, nlohmann::json args,
                 Responder responder);

  App& app() const { return app_; }
  // The label of the window whose top frame sent the command, as the backend knows it.
  const std::string& caller_label() const { return caller_label_; }
  const std::string& name() const { return name_; }
  const nlohmann::json& args() const { return args_; }

  void resolve(const JsonText& value);
  void reject(std::string_view error_text);
  bool answered() const { return answered_; }

 private:
  App& app_;
  std::string caller_label_;
  std::string name_;
  nlohmann::json args_;
  Responder responder_;
  bool answered_ = false;
};

using CommandDispatcher = std::function<bool(CommandRequest&)>;
using WindowEventHandler = std::function<void(App&, const Window&, WindowEvent&)>;
using SetupHook = std::function<Status(App&)>;
using TrayItemHandler = std::function<void(App&, const std::string& item_id)>;
using NativeListener = std::function<void(const JsonText& payload)>;

// A facility with page commands of its own, named "plugin:<name>:<command>" and gated by the
// access tables with the capability of the same name.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Main thread, once, after the windows exist and before the setup hook.
  virtual Status setup(App&) { return {}; }
  // Must answer `request`.
  virtual void invoke(CommandRequest& request, std::string_view command) = 0;
};

// The tray as built by the program; the framework keeps each check item's flag.
class Tray {
 public:
  bool is_checked(const std::string& id) const;
  Status set_checked(const std::string& id, bool checked);
  // Any thread: whether a tray on the desktop shows the icon now. Desktops without one (stock
  // GNOME) leave the menu out of reach.
  bool shown() const;

  explicit Tray(std::shared_ptr<struct TraySlot> slot) : slot_(std::move(slot)) {}

 private:
  std::shared_ptr<struct TraySlot> slot_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const;
  SystemServices& system();

  // Windows exist from the start of the loop until destroyed.
  std::optional<Window> find_window(std::string_view label) const;

  // Any thread. To every page and every native listener.
  Status emit_to_all(std::string_view event, const JsonText& payload);
  // Any thread. To one window's page; fails when the window does not exist.
  Status emit_to_window(std::string_view label, std::string_view event, const JsonText& payload);
  // Native listener for events sent to all windows; called on the main thread.
  void listen(std::string event, NativeListener listener);

  template <class T>
  T* try_state() const {
    std::lock_guard lock(state_mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    return found == states_.end() ? nullptr
                                  : std::any_cast<std::shared_ptr<T>>(found->second).get();
  }
  // The registered object of type T; aborts when none was registered.
  template <class T>
  T& state() const {
    T* found = try_state<T>();
    if (found == nullptr) abort_missing_state(typeid(T).name());
    return *found;
  }

  Result<Position> cursor_position() const;
  Result<CursorReading> read_cursor() const;
  // Windows take input regions (Window::set_input_region).
  bool supports_input_regions() const;
  std::optional<Monitor> primary_monitor() const;
  // Main thread, once per run: hears whether nobody can see the screen (Backend::watch_screen).
  void watch_screen(const std::function<void(bool unseen)>& changed);

  // Any thread.
  void post(std::function<void()> task);
  bool on_main_thread() const;

  // Main thread. One tray per run; clicks reach `handler` on the main thread.
  Result<Tray> create_tray(const TraySpec& config, TrayItemHandler handler);
  // Main thread. The tray once create_tray has built it.
  std::optional<Tray> tray() const;

  // Asks the loop to end with `code`; if that cannot be delivered, removes the tray icon, hides
  // the windows and ends the process with `code` at once.
  void exit_app(int code);

 private:
  friend class AppBuilder;
  friend Result<std::unique_ptr<App>> build_app(class AppBuilder builder, AppContext context);
  friend Result<int> run_app(App& app);
  App();
  [[noreturn]] static void abort_missing_state(const char* type_name);

  std::unique_ptr<AppCore> core_;
  mutable std::mutex state_mutex_;
  std::map<std::type_index, std::any> states_;
};

class AppBuilder {
 public:
  explicit AppBuilder(std::unique_ptr<Backend> backend);
  AppBuilder(AppBuilder&&) noexcept;
  ~AppBuilder();

  void register_plugin(std::unique_ptr<Plugin> plugin);
  // One object per type for the whole run; a second object of the same type is an error.
  template <class T>
  Status register_state(std::shared_ptr<T> object) {
    return register_state_any(std::type_index(typeid(T)), std::any(std::move(object)));
  }
  void set_command_dispatcher(CommandDispatcher dispatcher);
  void set_window_event_handler(WindowEventHandler handler);
  void set_setup_hook(SetupHook hook);

 private:
  friend Result<std::unique_ptr<App>> build_app(AppBuilder builder, AppContext context);
  Status register_state_any(std::type_index type, std::any object);

  std::unique_ptr<App> app_;
};

Result<std::unique_ptr<App>> build_app(AppBuilder builder, AppContext context);
// Creates the windows in configuration order once the loop runs, then the plug-ins' setup and the
// setup hook (an error there is fatal), then serves until exit; answers the exit code.
Result<int> run_app(App& app);

}  // namespace nuvel::fw
