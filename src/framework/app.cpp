/*
 * Assembles the application and runs it on a Backend. AppBuilder fills an App, build_app checks
 * the names and takes the App out of the builder, and run_app enters the backend's loop with
 * AppCore::start as its first work. The window list is guarded by a mutex, and its slots are
 * handed out as shared pointers, so a holder can outlast the window and has to check `destroyed`.
 */
#include "framework/app.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "framework/app_core.h"
#include "framework/bridge.h"

namespace nuvel::fw {

void fatal_exit(std::string_view text, int code) {
  std::string line = "[framework] ";
  line.append(text).append("\n");
  std::fputs(line.c_str(), stderr);
  // _exit neither flushes stdio nor runs destructors, so all streams are flushed first.
  std::fflush(nullptr);
  _exit(code);
}

AppCore::AppCore(App& app, std::unique_ptr<Backend> backend)
    : app(app), backend(std::move(backend)) {}

std::shared_ptr<WindowSlot> AppCore::find_live(std::string_view label) const {
  std::lock_guard lock(windows_mutex);
  for (const auto& slot : windows) {
    if (slot->label == label && !slot->destroyed) return slot;
  }
  return nullptr;
}

// Answers a copy of the list, so callers can walk it without holding the lock. A window may still
// be destroyed after the copy was made.
std::vector<std::shared_ptr<WindowSlot>> AppCore::live_windows() const {
  std::vector<std::shared_ptr<WindowSlot>> live;
  std::lock_guard lock(windows_mutex);
  for (const auto& slot : windows) {
    if (!slot->destroyed) live.push_back(slot);
  }
  return live;
}

// On the main thread the task has finished when this returns; from another thread it runs later,
// so whatever it captures must still be alive then.
void AppCore::on_main(std::function<void()> task) {
  if (backend->on_main_thread()) {
    task();
  } else {
    backend->post(std::move(task));
  }
}

void AppCore::start() {
  for (const WindowSpec& config : context.windows) {
    auto created = backend->create_window(config, context);
    if (!created) fatal_exit("setup failed: window " + config.label + ": " + created.error(), 1);
    auto slot = std::make_shared<WindowSlot>(config.label, *this, std::move(*created),
                                             config.always_on_top);
    // Locked only for the insertion: create_window runs outside the lock, and window lookups do
    // not wait for it.
    std::lock_guard lock(windows_mutex);
    windows.push_back(std::move(slot));
  }
  for (const auto& plugin : plugins) {
    if (auto status = plugin->setup(app); !status)
      fatal_exit("setup failed: plugin " + plugin->name() + ": " + status.error(), 1);
  }
  if (setup_hook) {
    if (auto status = setup_hook(app); !status) fatal_exit("setup failed: " + status.error(), 1);
  }
}

void AppCore::deliver_answer(const std::shared_ptr<WindowSlot>& caller, std::uint64_t id, bool ok,
                             const JsonText& value) {
  // The text is built on the calling thread and only the delivery waits for the main thread.
  // Capturing the slot keeps it alive until then.
  on_main([caller, message = PageMessage{.kind = PageMessage::Kind::answer,
                                         .text = bridge::answer_text(id, ok, value)}] {
    // Checked inside the task because the window may be destroyed between posting and running; the
    // answer is then dropped.
    if (caller->destroyed) return;
    if (auto status = caller->backend->deliver_to_page(message); !status) {
      std::fprintf(stderr, "[framework] answer to %s failed: %s\n", caller->label.c_str(),
                   status.error().c_str());
    }
  });
}

// --- App ---

App::App() = default;
// Defaulted here rather than in the header, where AppCore is only declared and its unique_ptr
// could not be destroyed.
App::~App() = default;

const AppContext& App::context() const { return core_->context; }
SystemServices& App::system() { return core_->backend->system(); }

std::optional<Window> App::find_window(std::string_view label) const {
  auto slot = core_->find_live(label);
  if (!slot) return std::nullopt;
  return Window(std::move(slot));
}

void App::abort_missing_state(const char* type_name) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type_name, nullptr, nullptr, &status);
  std::fprintf(stderr, "[framework] no state registered for %s\n",
               status == 0 && readable != nullptr ? readable : type_name);
  // The demangler allocates its result with malloc, so it is released with free, which accepts the
  // null of a failed call.
  std::free(readable);
  std::fflush(nullptr);
  std::abort();
}

Result<Position> App::cursor_position() const { return core_->backend->cursor_position(); }
Result<CursorReading> App::read_cursor() const { return core_->backend->read_cursor(); }
bool App::supports_input_regions() const { return core_->backend->supports_input_regions(); }
std::optional<Monitor> App::primary_monitor() const { return core_->backend->primary_monitor(); }
void App::watch_screen(const std::function<void(bool unseen)>& changed) {
  core_->backend->watch_screen(changed);
}

void App::post(std::function<void()> task) { core_->backend->post(std::move(task)); }
bool App::on_main_thread() const { return core_->backend->on_main_thread(); }

// Called off the main thread, this returns before the loop has been asked to end.
void App::exit_app(int code) {
  Backend& backend = *core_->backend;
  core_->on_main([&backend, code] {
    if (backend.quit(code)) return;
    // The loop cannot be asked to end: leave nothing on screen and end the process now.
    std::fprintf(stderr, "[framework] the loop did not take the exit; ending the process\n");
    // Has to come before _exit, which runs no destructors that could still clear the screen.
    backend.tear_down_visible();
    std::fflush(nullptr);
    _exit(code);
  });
}

// --- AppBuilder ---

AppBuilder::AppBuilder(std::unique_ptr<Backend> backend) : app_(new App()) {
  // The core keeps a reference to the App. Since the App lives on the heap, moving the builder or
  // the owning pointer leaves that reference valid.
  app_->core_ = std::make_unique<AppCore>(*app_, std::move(backend));
}
AppBuilder::AppBuilder(AppBuilder&&) noexcept = default;
AppBuilder::~AppBuilder() = default;

void AppBuilder::register_plugin(std::unique_ptr<Plugin> plugin) {
  app_->core_->plugins.push_back(std::move(plugin));
}

Status AppBuilder::register_state_any(std::type_index type, std::any object) {
  std::lock_guard lock(app_->state_mutex_);
  // emplace does not overwrite, so the object registered first stays and the second is dropped
  // with an error.
  if (!app_->states_.emplace(type, std::move(object)).second) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable != nullptr ? readable : type.name();
    std::free(readable);
    return fail("state of type " + name + " is already registered");
  }
  return {};
}

void AppBuilder::set_command_dispatcher(CommandDispatcher dispatcher) {
  app_->core_->dispatcher = std::move(dispatcher);
}
void AppBuilder::set_window_event_handler(WindowEventHandler handler) {
  app_->core_->window_event_handler = std::move(handler);
}
void AppBuilder::set_setup_hook(SetupHook hook) { app_->core_->setup_hook = std::move(hook); }

Result<std::unique_ptr<App>> build_app(AppBuilder builder, AppContext context) {
  // A moved-from builder holds no App.
  if (!builder.app_) return fail("the builder was already used");
  std::set<std::string, std::less<>> labels;
  for (const WindowSpec& config : context.windows) {
    if (config.label.empty()) return fail("a window has an empty label");
    // find_live answers the first slot with a matching label, so a second window of the same name
    // could not be reached.
    if (!labels.insert(config.label).second) return fail("duplicate window label " + config.label);
  }
  std::set<std::string, std::less<>> plugin_names;
  for (const auto& plugin : builder.app_->core_->plugins) {
    if (!plugin_names.insert(plugin->name()).second)
      return fail("duplicate plugin " + plugin->name());
  }
  std::unique_ptr<App> app = std::move(builder.app_);
  AppCore& core = *app->core_;
  core.context = std::move(context);
  // The backend gets a plain pointer to the core, which stays valid when the returned App pointer
  // is moved, but not once the App is destroyed.
  core.backend->set_host(&core);
  return app;
}

Result<int> run_app(App& app) {
  AppCore& core = *app.core_;
  if (core.ran) return fail("the application has already run");
  // Set before the loop starts and not reset, so a second call fails even if the first run ended
  // in an error.
  core.ran = true;
  return core.backend->run([&core] { core.start(); });
}

}  // namespace nuvel::fw
