/*
 * Starts the program on a headless backend and turns page calls into answers that tests can
 * compare. The constructor hands the backend to the assembled app but keeps a raw pointer to it,
 * through which invoke() later sends its calls. The setup step writes what it finds into an object
 * shared with the test.
 */
#include "core_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "chat_window/chat_runtime.h"
#include "fixture_assets.h"
#include "framework/secrets/secrets_plugin.h"
#include "main/app_config.h"
#include "main/update_window_state.h"
#include "miauth/miauth_session.h"

namespace nuvel::testing {

fw::AppContext fixture_context() { return build_app_context(fixture_bundle()); }

CoreApp::CoreApp(ContextBuilder build_context) {
  auto backend = std::make_unique<fw::HeadlessBackend>();
  backend_ = backend.get();
  // Captures the shared record and not the CoreApp itself, so the step can be kept by the app
  // without pointing back at this object.
  SetupStep record = [seen = seen_](fw::App& app, std::shared_ptr<HitMaskMap> hit_masks) {
    seen->ran = true;
    for (const auto& config : app.context().windows) {
      if (app.find_window(config.label)) seen->windows.push_back(config.label);
    }
    seen->all_states = app.try_state<HitMaskMap>() && app.try_state<LocalPetAnchorSlot>() &&
                       app.try_state<ChatRuntime>() && app.try_state<MiauthSessionSlot>() &&
                       app.try_state<UpdateWindowState>();
    seen->hit_masks = std::move(hit_masks);
    return Status{};
  };
  // The secret store without a secret service, as the program has it where none answers.
  std::vector<std::unique_ptr<fw::Plugin>> plugins;
  plugins.push_back(fw::make_secrets_plugin(nullptr));
  auto app = assemble_app(std::move(backend), build_context, std::move(record), std::move(plugins));
  // A constructor cannot return an error and app() dereferences app_, so the process stops here
  // after reporting the cause.
  if (!app) {
    ADD_FAILURE() << app.error();
    std::abort();
  }
  app_ = std::move(*app);
  if (auto ran = fw::run_app(*app_); !ran) {
    ADD_FAILURE() << ran.error();
    std::abort();
  }
}

CoreApp::~CoreApp() = default;

fw::HeadlessAnswer CoreApp::invoke(std::string_view caller, std::string_view cmd,
                                   std::string_view args) {
  std::optional<fw::HeadlessAnswer> answer = backend_->invoke(caller, cmd, args);
  // EXPECT lets the test go on, so the default answer below stands in for the empty optional.
  EXPECT_TRUE(answer.has_value()) << cmd << " was not answered";
  return answer.value_or(fw::HeadlessAnswer{});
}

std::string describe(const fw::HeadlessAnswer& answer) {
  return answer.ok ? "ok " + answer.value : "error " + answer.error;
}

}  // namespace nuvel::testing
