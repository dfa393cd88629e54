#include "headless_app.h"

#include <cstdlib>
#include <utility>

#include "framework/args.h"

namespace nuvel::testing {

namespace {

bool dispatch(std::span<const CommandEntry> commands, fw::CommandRequest& request) {
  for (const CommandEntry& entry : commands) {
    if (entry.name != request.name()) continue;
    const fw::Args args(request.name(), request.args());
    CommandCall call{request.app(), args, request.caller_label()};
    Result<fw::JsonText> answer = entry.body(call);
    if (answer) {
      request.resolve(*answer);
    } else {
      request.reject(answer.error());
    }
    return true;
  }
  return false;
}

}  // namespace

fw::WindowSpec window_spec(std::string label, double width, double height, bool visible) {
  fw::WindowSpec spec;
  spec.label = std::move(label);
  spec.page = "index.html";
  spec.width = width;
  spec.height = height;
  spec.visible = visible;
  spec.transparent = true;
  spec.decorations = false;
  return spec;
}

std::vector<fw::WindowSpec> HeadlessApp::default_windows() {
  return {window_spec("pet", 400, 400, true), window_spec("chat", 560, 380, false),
          window_spec("settings", 800, 600, false)};
}

HeadlessApp::HeadlessApp(std::span<const CommandEntry> commands,
                         std::vector<fw::WindowSpec> windows) {
  auto backend = std::make_unique<fw::HeadlessBackend>();
  backend_ = backend.get();
  fw::AppBuilder builder(std::move(backend));
  if (!builder.register_state(masks_) || !builder.register_state(anchor_) ||
      !builder.register_state(runtime_)) {
    std::abort();
  }
  builder.set_command_dispatcher(
      [commands](fw::CommandRequest& request) { return dispatch(commands, request); });
  fw::AppContext context;
  context.product.display_name = "Nuvel Pet";
  context.windows = std::move(windows);
  context.default_window_icon = fw::RgbaImage{1, 1, {1, 2, 3, 4}};
  auto app = fw::build_app(std::move(builder), std::move(context));
  if (!app) std::abort();
  app_ = std::move(*app);
  if (!fw::run_app(*app_)) std::abort();
}

}  // namespace nuvel::testing
