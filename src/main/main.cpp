// nuvel-pet: the desktop pet on the GTK backend. The program takes no options of its own;
// NUVEL_TEST_AUTOMATION in the environment lets the end-to-end suite's WebDriver drive its pages.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/secrets/secrets_plugin.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/session_bus.h"
#include "main/setup.h"

namespace {

// No unwinding and no static destructors: the hit-test and sign-in threads may still be running.
[[noreturn]] void stop(int code) {
  std::fflush(nullptr);
  _exit(code);
}

[[noreturn]] void fatal(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  stop(1);
}

[[noreturn]] void app_main() {
  std::vector<std::unique_ptr<nuvel::fw::Plugin>> plugins;
  plugins.push_back(nuvel::fw::make_system_secrets_plugin());
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend({.automation = std::getenv("NUVEL_TEST_AUTOMATION") != nullptr}),
      [] { return nuvel::build_app_context(nuvel::fw::AssetBundle::embedded()); },
      &nuvel::setup_app, std::move(plugins));
  if (!app) fatal(app.error());
  auto code = nuvel::fw::run_app(**app);
  if (!code) fatal("running the application failed: " + code.error());
  stop(*code);
}

}  // namespace

int main() {
  nuvel::keep_session_bus_from_autolaunching();
  app_main();
}
