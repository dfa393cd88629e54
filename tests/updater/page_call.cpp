/*
 * Turns the backend's two ways of answering a page call, at once or later through a page message,
 * into one result string for the tests.
 */
#include "page_call.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace nuvel::testing {
namespace {

std::vector<nlohmann::json> answers(const fw::HeadlessBackend& backend, std::string_view label) {
  std::vector<nlohmann::json> found;
  for (const std::string& text : backend.page_messages(label)) {
    nlohmann::json message = nlohmann::json::parse(text);
    if (message["kind"] == "answer") found.push_back(std::move(message));
  }
  return found;
}

}  // namespace

std::string call_and_wait(fw::HeadlessBackend& backend, std::string_view label,
                          std::string_view cmd, std::string_view args) {
  // Counted before the call, because answers to earlier calls are still in the list; the wait
  // below ends only when the count grows, and back() is then the new one.
  const std::size_t before = answers(backend, label).size();
  // A value here is an immediate answer; without one, the main loop has to run.
  if (auto answer = backend.invoke(label, cmd, args)) {
    return answer->ok ? "ok " + answer->value : "error " + answer->error;
  }
  if (!backend.run_until([&] { return answers(backend, label).size() > before; })) {
    return "no answer";
  }
  const nlohmann::json message = answers(backend, label).back();
  return message["ok"].get<bool>() ? "ok " + message["value"].dump()
                                   : "error " + message["error"].get<std::string>();
}

}  // namespace nuvel::testing
