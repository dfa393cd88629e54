// nuvel-pet: the desktop pet on the GTK backend. One copy runs per profile; a later start hands
// its request (see launch_request.h for the options) to it. NUVEL_TEST_AUTOMATION in the
// environment lets the end-to-end suite's WebDriver drive its pages.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "framework/bundle.h"
#include "framework/gtk/desktop_system.h"
#include "framework/gtk/gtk_backend.h"
#include "framework/secrets/secrets_plugin.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/launch_request.h"
#include "main/session_bus.h"
#include "main/setup.h"
#include "main/single_copy.h"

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

[[noreturn]] void app_main(nuvel::fw::gtk::BackendOptions options, nuvel::LaunchRequest request,
                           nuvel::fw::RunningInstance* running) {
  std::vector<std::unique_ptr<nuvel::fw::Plugin>> plugins;
  plugins.push_back(nuvel::fw::make_system_secrets_plugin());
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend(std::move(options)),
      [] { return nuvel::build_app_context(nuvel::fw::AssetBundle::embedded()); },
      nuvel::serving_launch_requests(&nuvel::setup_app, request, running), std::move(plugins));
  if (!app) fatal(app.error());
  auto code = nuvel::fw::run_app(**app);
  if (!code) fatal("running the application failed: " + code.error());
  stop(*code);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const nuvel::Result<nuvel::LaunchRequest> request = nuvel::parse_launch_arguments(arguments);
  if (!request) {
    std::fprintf(stderr, "%s\n", request.error().c_str());
    return 2;
  }
  nuvel::keep_session_bus_from_autolaunching();
  nuvel::fw::gtk::BackendOptions options{.automation =
                                             std::getenv("NUVEL_TEST_AUTOMATION") != nullptr};
  // Decided before the display is opened: a second start shows nothing of its own.
  nuvel::fw::gtk::DesktopSystem system(options.app_name);
  nuvel::Launch launch = nuvel::launch(system, *request);
  if (launch.exit_code) stop(*launch.exit_code);
  // Kept until the process ends, which releases the lock with it.
  app_main(std::move(options), *request, launch.running.release());
}
