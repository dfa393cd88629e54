#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "framework/json_text.h"
#include "miauth/loopback_listener.h"
#include "miauth/miauth_session.h"

namespace nuvel {

// The three answers of the callback server, byte for byte.
std::string_view callback_not_found_answer();
std::string_view callback_bad_request_answer();
std::string_view callback_ok_answer();

struct CallbackServer {
  std::shared_ptr<MiauthSessionSlot> slot;
  std::shared_ptr<LoopbackListener> listener;
  std::string expected_session;
  // Sends "miauth-callback" to the chat window; called from the server thread.
  std::function<void(const fw::JsonText&)> emit_callback;
  // Called from the server thread once it has stopped serving, before it lets go of the app.
  std::function<void()> on_end;
};

// Serves one sign-in's listener on the calling thread until its callback came, its deadline
// passed, it stopped being the pending sign-in, or accepting failed.
void run_callback_server(const CallbackServer& server);

// Runs the server on a thread of its own; the process stops when no thread can be started.
void start_callback_server(CallbackServer server);

}  // namespace nuvel
