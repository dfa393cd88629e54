/*
 * Sets up an app on a headless backend and starts it, handing the prepared builder and context
 * over to build_app() and then the app to run_app().
 */
#include "framework/headless/headless_app.h"

namespace nuvel::fw {

WindowSpec headless_window_spec(std::string label) {
  WindowSpec config;
  config.label = std::move(label);
  config.width = 100;
  config.height = 100;
  config.decorations = false;
  config.visible = false;
  return config;
}

HeadlessApp::HeadlessApp(const std::vector<std::string>& labels) {
  auto backend = std::make_unique<HeadlessBackend>();
  // The builder takes ownership of the backend on the next line, so the pointer for backend() is
  // taken first.
  backend_ = backend.get();
  builder_.emplace(std::move(backend));
  for (const std::string& label : labels) context_.windows.push_back(headless_window_spec(label));
  context_.product.display_name = "Nuvel Pet";
  context_.product.version = "0.2.0";
  context_.product.identifier = "net.orrindale.nuvelpet";
  context_.product.package_name = "nuvel-pet";
}

Status HeadlessApp::start() {
  if (!builder_) return fail("the app was already started");
  auto built = build_app(std::move(*builder_), std::move(context_));
  // Emptied even when the build failed, so a second start() fails instead of using moved-from
  // parts.
  builder_.reset();
  if (!built) return fail(built.error());
  app_ = std::move(*built);
  auto ran = run_app(*app_);
  if (!ran) return fail(ran.error());
  return {};
}

}  // namespace nuvel::fw
