/*
 * Reads the invoke messages pages send and writes the answer and event messages that go back. The
 * envelopes are joined as text around payloads that are already JSON, so a payload is inserted as
 * it stands and must be valid JSON by itself.
 */
#include "framework/bridge.h"

#include "framework/bounded_json.h"

namespace nuvel::fw::bridge {
namespace {

// Strings inside the envelope are written the way JsonText writes them (UTF-8, invalid
// sequences replaced), so the envelope and the payload it carries agree.
std::string json_string(std::string_view text) { return JsonText::string(text).text; }

}  // namespace

Result<Invoke> parse_invoke(std::string_view text) {
  BoundedJson parsed = parse_bounded_json(text);
  nlohmann::json& message = parsed.value;
  if (message.is_discarded()) return fail("not JSON");
  if (!message.is_object()) return fail("not an object");
  auto kind = message.find("kind");
  if (kind == message.end() || *kind != "invoke") return fail("not an invoke message");
  auto id = message.find("id");
  // Zero, negative numbers and floats such as 1.0 are all refused, as is a missing id.
  if (id == message.end() || !id->is_number_unsigned() || id->get<std::uint64_t>() == 0)
    return fail("id is not a positive integer");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("cmd is not a string");

  Invoke invoke{id->get<std::uint64_t>(), cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null())
    invoke.args = std::move(*args);
  // Comes after id and cmd are read, so that the refusal can still be answered under the right id.
  // The arguments are emptied because the parser left parts out, and a pruned set could pass for
  // what the page sent.
  if (parsed.too_deep) {
    invoke.args = nlohmann::json::object();
    invoke.refusal = "message of " + invoke.cmd + " is nested deeper than " +
                     std::to_string(kMaxJsonDepth) + " levels";
  }
  return invoke;
}

// For id 7, success and the value text 3 this gives {"kind":"answer","id":7,"ok":true,"value":3}.
std::string answer_text(std::uint64_t id, bool ok, const JsonText& value) {
  std::string text = R"({"kind":"answer","id":)";
  text += std::to_string(id);
  text += ok ? R"(,"ok":true,"value":)" : R"(,"ok":false,"error":)";
  text += value.text;
  text += '}';
  return text;
}

std::string event_text(std::string_view event, const std::optional<std::string>& target,
                       const JsonText& payload) {
  std::string text = R"({"kind":"event","event":)";
  text += json_string(event);
  text += R"(,"payload":)";
  text += payload.text;
  text += R"(,"target":)";
  text += target ? json_string(*target) : std::string("null");
  text += '}';
  return text;
}

}  // namespace nuvel::fw::bridge
