/*
 * Parses JSON text with a cap on nesting, using a parser callback that drops containers beyond the
 * limit while the rest is still read.
 */
#include "framework/bounded_json.h"

#include <string>

namespace nuvel::fw {

BoundedJson parse_bounded_json(std::string_view text) {
  BoundedJson result;
  using Event = nlohmann::json::parse_event_t;
  result.value = nlohmann::json::parse(
      text,
      [&result](int depth, Event event, const nlohmann::json&) {
        // `depth` counts the containers around the one that starts.
        if ((event == Event::object_start || event == Event::array_start) &&
            depth >= kMaxJsonDepth) {
          // The outermost container has depth 0, so the 512th nested one has depth 511 and stays;
          // the 513th is dropped.
          result.too_deep = true;
          return false;
        }
        return true;
      },
      false);
  return result;
}

Result<nlohmann::json> parse_json_within_limit(std::string_view text) {
  BoundedJson parsed = parse_bounded_json(text);
  // Checked first, because text can pass the limit and still turn out malformed later.
  if (parsed.value.is_discarded()) return fail("not JSON");
  if (parsed.too_deep) {
    return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  }
  return std::move(parsed.value);
}

}  // namespace nuvel::fw
