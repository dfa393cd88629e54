#pragma once

// Internal to the framework layer: what App, Window, Tray and the page bridge share.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"

namespace nuvel::fw {

struct WindowSlot {
  WindowSlot(std::string label, AppCore& core, std::unique_ptr<WindowBackend> backend,
             bool always_on_top = false)
      : label(std::move(label)),
        core(core),
        backend(std::move(backend)),
        always_on_top(always_on_top) {}

  const std::string label;
  AppCore& core;
  // Kept until the app ends, also after the window was destroyed: other threads may still hold
  // handles and ask queries.
  const std::unique_ptr<WindowBackend> backend;
  std::atomic<bool> destroyed{false};
  // The always-on-top state as last asked for, and whether the window yields it for now; the
  // main thread writes them, any thread reads.
  std::atomic<bool> always_on_top;
  std::atomic<bool> above_yielded{false};
};

struct TraySlot {
  TraySlot(AppCore& core, std::unique_ptr<TrayBackend> backend, TrayItemHandler handler)
      : core(core), backend(std::move(backend)), handler(std::move(handler)) {}

  AppCore& core;
  const std::unique_ptr<TrayBackend> backend;
  const TrayItemHandler handler;
  mutable std::mutex mutex;
  std::map<std::string, bool, std::less<>> checked;  // check items only
};

class AppCore final : public BackendHost {
 public:
  AppCore(App& app, std::unique_ptr<Backend> backend);

  // BackendHost, main thread.
  void on_page_message(const PageSender& sender, const std::string& message_text) override;
  void on_window_event(const std::string& label, WindowEvent& event) override;
  void on_tray_item(const std::string& item_id) override;

  // Creates the windows, then runs the plug-ins' setup and the setup hook; ends the process on
  // any failure.
  void start();

  // A window that exists and is not destroyed.
  std::shared_ptr<WindowSlot> find_live(std::string_view label) const;
  std::vector<std::shared_ptr<WindowSlot>> live_windows() const;

  // Runs `task` now on the main thread, or posts it there.
  void on_main(std::function<void()> task);

  // Main thread.
  Status deliver_event(std::string_view event, const std::optional<std::string>& target,
                       const JsonText& payload);
  void deliver_answer(const std::shared_ptr<WindowSlot>& caller, std::uint64_t id, bool ok,
                      const JsonText& value);

  App& app;
  // Declared first: destroyed after everything that refers to it.
  const std::unique_ptr<Backend> backend;
  AppContext context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandDispatcher dispatcher;
  WindowEventHandler window_event_handler;
  SetupHook setup_hook;
  bool ran = false;

  mutable std::mutex windows_mutex;
  std::vector<std::shared_ptr<WindowSlot>> windows;  // configuration order

  std::mutex listeners_mutex;
  std::multimap<std::string, NativeListener, std::less<>> listeners;

  std::shared_ptr<TraySlot> tray;  // main thread

 private:
  void route_command(CommandRequest& request, const std::shared_ptr<WindowSlot>& caller);
};

// Ends the process at once after one line on stderr.
[[noreturn]] void fatal_exit(std::string_view text, int code);

}  // namespace nuvel::fw
