/*
 * Wires the program's shared objects, plug-ins and handlers into an AppBuilder, then builds the
 * configuration and hands both to the framework. The builder is consumed by the last step, so
 * everything must be registered before it. A failed registration, configuration or build ends the
 * assembly with an error instead of an application.
 */
#include "main/app_assembly.h"

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "framework/updater/updater_plugin.h"
#include "main/config_thread.h"
#include "main/dispatcher.h"
#include "main/update_window_state.h"
#include "main/window_events.h"
#include "miauth/miauth_session.h"
#include "pet_window/hit_mask.h"

namespace nuvel {

Result<std::unique_ptr<fw::App>> assemble_app(std::unique_ptr<fw::Backend> backend,
                                              const ContextBuilder& build_context, SetupStep setup,
                                              std::vector<std::unique_ptr<fw::Plugin>> plugins) {
  auto hit_masks = std::make_shared<HitMaskMap>();
  // The registration below moves hit_masks away, so the setup hook needs its own handle to the
  // same map.
  std::shared_ptr<HitMaskMap> hit_masks_for_setup = hit_masks;

  fw::AppBuilder builder(std::move(backend));
  // The update facility first, with its default options; it reads its settings from the context.
  builder.register_plugin(fw::make_updater_plugin());
  for (auto& plugin : plugins) builder.register_plugin(std::move(plugin));

  // The braces run the registrations from first to last before the loop checks any result; the
  // first failure in that order is the one reported.
  for (Status registered : {
           builder.register_state(std::move(hit_masks)),
           builder.register_state(std::make_shared<LocalPetAnchorSlot>()),
           builder.register_state(std::make_shared<ChatRuntime>()),
           builder.register_state<ChatWindow>(std::make_shared<AppChatWindow>()),
           builder.register_state(std::make_shared<MiauthSessionSlot>()),
           builder.register_state(std::make_shared<UpdateWindowState>()),
       }) {
    if (!registered) return fail("registering the shared state failed: " + registered.error());
  }
  builder.set_command_dispatcher(&dispatch_command);
  builder.set_window_event_handler(&handle_window_event);
  builder.set_setup_hook([setup = std::move(setup), hit_masks = std::move(hit_masks_for_setup)](
                             fw::App& app) { return setup(app, hit_masks); });

  // Built only once the registrations have succeeded, so their errors are reported first.
  auto context = build_on_config_thread(build_context);
  if (!context) return fail(context.error());

  auto app = fw::build_app(std::move(builder), std::move(*context));
  if (!app) return fail("running the application failed: " + app.error());
  return app;
}

}  // namespace nuvel
