/*
 * Prepares an app on the headless backend for chat window tests. The constructor sets up the
 * monitor, the windows and the registered state; start then builds and runs the app, and only
 * after that can window be used. Since start moves the builder and the context away, it can be
 * called once per harness.
 */
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "shared/command.h"

namespace nuvel::testing {

inline fw::WindowSpec frameless(std::string label, double width, double height, bool visible) {
  fw::WindowSpec config;
  config.label = std::move(label);
  config.width = width;
  config.height = height;
  config.visible = visible;
  config.decorations = false;
  config.transparent = true;
  return config;
}

// A headless app with the pet and chat windows, the chat state objects and the chat window.
struct ChatAppHarness {
  explicit ChatAppHarness(double scale = 1.0, bool with_chat = true) {
    auto owned = std::make_unique<fw::HeadlessBackend>();
    // Taken before ownership passes to the builder, so that tests can still drive the backend and
    // read its logs.
    backend = owned.get();
    fw::Monitor monitor;
    monitor.name = "m0";
    monitor.size = {1920, 1080};
    monitor.scale_factor = scale;
    // 40 pixels shorter than the monitor, as with a taskbar along the bottom.
    monitor.work_area = {{0, 0}, {1920, 1040}};
    backend->set_monitors({monitor});
    backend->set_geometry_events(false);
    builder.emplace(std::move(owned));
    context.product = {"Nuvel Pet", "0.2.0", "net.example.pet", "nuvel-pet", {}, ""};
    context.windows.push_back(frameless("pet", 512, 768, true));
    if (with_chat) context.windows.push_back(frameless("chat", 560, 380, false));
    (void)builder->register_state(runtime);
    (void)builder->register_state(anchor);
    (void)builder->register_state<ChatWindow>(chat);
  }

  // The dispatcher keeps the span, not copies of the entries, so `commands` must refer to storage
  // that outlives the app.
  fw::App& start(std::span<const CommandEntry> commands = {}) {
    builder->set_command_dispatcher(dispatcher_over({commands}));
    auto built = fw::build_app(std::move(*builder), std::move(context));
    if (!built) throw std::runtime_error(built.error());
    app = std::move(*built);
    auto code = fw::run_app(*app);
    if (!code) throw std::runtime_error(code.error());
    // Drops what startup logged, so that tests see only the calls they cause.
    backend->clear_logs();
    return *app;
  }

  // The label must name an existing window: "chat" is not there when the harness was made with
  // `with_chat` false.
  fw::Window window(std::string_view label) const { return *app->find_window(label); }

  // Shared with the app's registered state, so tests can inspect and change the same objects the
  // app uses.
  std::shared_ptr<ChatRuntime> runtime = std::make_shared<ChatRuntime>();
  std::shared_ptr<LocalPetAnchorSlot> anchor = std::make_shared<LocalPetAnchorSlot>();
  std::shared_ptr<AppChatWindow> chat = std::make_shared<AppChatWindow>();
  fw::HeadlessBackend* backend;
  std::optional<fw::AppBuilder> builder;
  fw::AppContext context;
  std::unique_ptr<fw::App> app;
};

}  // namespace nuvel::testing
