/*
 * Starts and cancels a browser sign-in on request from the page. Beginning opens a fresh listener,
 * makes it the pending session and hands it to a server thread; ending empties the slot, which
 * that thread notices on its next pass. Both then adjust the windows to whether a sign-in is
 * pending.
 */
#include "miauth/miauth_commands.h"

#include <array>

#include "miauth/callback_server.h"
#include "miauth/miauth_session.h"
#include "miauth/miauth_text.h"
#include "shared/bridge_names.h"

namespace nuvel {
namespace {

// While a browser sign-in waits, the pet and chat give up keep-above so that the browser's page
// can come to the front; they take it back once no sign-in is pending.
void follow_pending_sign_in(fw::App& app) {
  const bool waiting = !app.state<MiauthSessionSlot>().empty();
  for (const char* label : {"pet", "chat"}) {
    if (std::optional<fw::Window> window = app.find_window(label)) {
      (void)window->yield_always_on_top(waiting);
    }
  }
}

Result<fw::JsonText> miauth_begin(CommandCall& call) {
  Result<std::string> session = call.args.string("session");
  if (!session) return fail(session.error());
  if (!is_hyphenated_uuid(*session)) return fail("session 必须是带连字符的标准 UUID");
  Result<std::shared_ptr<LoopbackListener>> listener = LoopbackListener::open();
  if (!listener) return fail(listener.error());

  std::shared_ptr<MiauthSessionSlot> slot = call.app.state<MiauthSessionSlot>().shared_from_this();
  // The slot must be filled before the server starts, since the server loop stops as soon as its
  // listener is not the current one. Replacing also retires an earlier sign-in's server.
  slot->replace({*session, *listener});
  fw::App& app = call.app;
  // Both callbacks run on the server thread and hold `app` by reference, so it must outlive them.
  // The window update is posted to the app and reads the slot when it runs, so an old server's end
  // does not cancel a newer sign-in's yielding.
  start_callback_server({slot, *listener, *session,
                         [&app](const fw::JsonText& payload) {
                           (void)app.emit_to_window("chat", event_names::kMiauthCallback, payload);
                         },
                         [&app] { app.post([&app] { follow_pending_sign_in(app); }); }});
  follow_pending_sign_in(app);
  return fw::JsonText::of(nlohmann::json((*listener)->port()));
}

Result<fw::JsonText> miauth_end(CommandCall& call) {
  Result<std::string> session = call.args.string("session");
  if (!session) return fail(session.error());
  call.app.state<MiauthSessionSlot>().end(*session);
  follow_pending_sign_in(call.app);
  return fw::JsonText::null();
}

constexpr std::array kCommands{
    CommandEntry{command_names::kMiauthBegin, &miauth_begin},
    CommandEntry{command_names::kMiauthEnd, &miauth_end},
};

}  // namespace

std::span<const CommandEntry> miauth_commands() { return kCommands; }

}  // namespace nuvel
