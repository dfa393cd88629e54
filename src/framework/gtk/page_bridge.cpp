/*
 * Builds the scripts that carry messages between the app and a page, and checks what the page
 * posts back. A token is made, written into the user script, put by the page before each message
 * and stripped again by verified_message_text. Text for the page goes the other way as a call to
 * the bridge's receive.
 */
#include "framework/gtk/page_bridge.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace nuvel::fw::gtk {
namespace {

std::string json_literal(std::string_view text) {
  // Invalid UTF-8 is replaced instead of making dump throw; the `true` escapes everything beyond
  // ASCII.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string new_bridge_token() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may give fewer bytes than asked, so each round asks for the rest.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got <= 0) {
      std::perror("[gtk] getrandom failed");
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  std::string token;
  for (std::uint8_t byte : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte gives two digits, high half first: 0x3f becomes "3f", and 16 bytes make 32
    // characters.
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 15]);
  }
  return token;
}

std::string bridge_user_script(std::string_view label, std::string_view token) {
  std::string script = R"JS((() => {
  if (window.top !== window || location.protocol !== "nuvel:" || location.host !== "app") return;
  const handler = window.webkit.messageHandlers.)JS";
  // The name goes in unquoted, so it has to be a valid JavaScript identifier.
  script += kBridgeHandlerName;
  script += ";\n  const token = ";
  script += json_literal(token);
  script += ";\n  const label = ";
  script += json_literal(label);
  // The early queue holds 256 messages and drops later ones; takeEarly empties it as it returns
  // them.
  script += R"JS(;
  // What arrives before the page's modules take the bridge over waits for them (takeEarly).
  const early = [];
  const bridge = {
    post(text) { handler.postMessage(token + String(text)); },
    receive(text) { if (early.length < 256) early.push(String(text)); },
    takeEarly() { return early.splice(0); },
    label,
  };
  Object.defineProperty(window, "__NUVEL_BRIDGE__", { value: bridge, enumerable: false });
})();
)JS";
  return script;
}

std::optional<std::string> verified_message_text(std::string_view posted, std::string_view token) {
  // Every text starts with an empty token, so an empty one is refused outright.
  if (token.empty() || !posted.starts_with(token)) return std::nullopt;
  return std::string(posted.substr(token.size()));
}

std::string receive_call_script(std::string_view message_text) {
  // Where no bridge is installed the script does nothing instead of throwing.
  return "window.__NUVEL_BRIDGE__ && window.__NUVEL_BRIDGE__.receive(" +
         json_literal(message_text) + ");";
}

}  // namespace nuvel::fw::gtk
