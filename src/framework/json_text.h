#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace nuvel::fw {

// A serialized JSON value: command answers and event payloads travel as text.
// nlohmann::json keeps object members sorted by key (ascending byte order); records whose field
// order is part of their contract are built as nlohmann::ordered_json.
struct JsonText {
  std::string text = "null";

  static JsonText null() { return {}; }
  static JsonText of(const nlohmann::json& value) { return {dump(value)}; }
  static JsonText of(const nlohmann::ordered_json& value) { return {dump(value)}; }
  // The failure form of a command: the error text as a JSON string, unchanged.
  static JsonText string(std::string_view text) { return of(nlohmann::json(std::string(text))); }

  bool operator==(const JsonText&) const = default;

 private:
  template <class J>
  static std::string dump(const J& value) {
    return value.dump(-1, ' ', false, J::error_handler_t::replace);
  }
};

}  // namespace nuvel::fw
