#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nuvel::fw::gtk {

// The script message handler the bridge posts to (window.webkit.messageHandlers.<name>).
inline constexpr std::string_view kBridgeHandlerName = "nuvel";

// Every view's handler is reachable from all of its frames, so a message proves where it came
// from by a per-view secret that only the top frame of the app origin is given.
std::string new_bridge_token();

// The user script that installs window.__NUVEL_BRIDGE__ in a top frame of the app origin.
std::string bridge_user_script(std::string_view label, std::string_view token);

// The text of a handler message when it carries `token`; none for any other message.
std::optional<std::string> verified_message_text(std::string_view posted, std::string_view token);

// Script that hands `message_text` to the page's receive function, embedded as an ASCII-only JSON
// string literal (no raw U+2028/U+2029 or quote can end it early).
std::string receive_call_script(std::string_view message_text);

}  // namespace nuvel::fw::gtk
