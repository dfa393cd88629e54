/*
 * Builds the application for the pet window tests on the headless backend, with the commands and
 * windows a test passes in. The constructor registers the shared states and the dispatcher before
 * start(). A constructor returns no status, so a step that fails prints its error and aborts the
 * process.
 */
#include "headless_app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "chat_window/chat_placement.h"
#include "framework/args.h"

namespace nuvel::testing {

namespace {

void check(const Status& status) {
  if (status) return;
  std::fprintf(stderr, "test app: %s\n", status.error().c_str());
  std::abort();
}

}  // namespace

fw::WindowSpec window_spec(std::string label, double width, double height, bool visible) {
  fw::WindowSpec config = fw::headless_window_spec(std::move(label));
  config.width = width;
  config.height = height;
  config.visible = visible;
  config.transparent = true;
  return config;
}

std::vector<fw::WindowSpec> PetApp::default_windows() {
  fw::WindowSpec pet = window_spec("pet", 400, 400, true);
  pet.always_on_top = true;
  // Only the pet window starts visible and on top.
  return {pet, window_spec("chat", 560, 380, false), window_spec("settings", 800, 600, false)};
}

PetApp::PetApp(std::span<const CommandEntry> commands, std::vector<fw::WindowSpec> windows,
               std::optional<fw::RgbaImage> icon)
    : headless_(std::vector<std::string>{}) {
  check(headless_.builder().register_state(masks_));
  check(headless_.builder().register_state(anchor_));
  check(headless_.builder().register_state(runtime_));
  // Registered under the interface type, so it is looked up as ChatWindow, not as AppChatWindow.
  check(headless_.builder().register_state<ChatWindow>(std::make_shared<AppChatWindow>()));
  headless_.builder().set_command_dispatcher(dispatcher_over({commands}));
  headless_.context().product.display_name = "Nuvel Pet";
  headless_.context().windows = std::move(windows);
  headless_.context().default_window_icon = std::move(icon);
  check(headless_.start());
}

}  // namespace nuvel::testing
