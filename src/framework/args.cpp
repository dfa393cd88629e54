/*
 * Turns one command's JSON arguments into typed C++ values, or into an error text that names the
 * key and the command. The typed readers share one path: check that the arguments are an object,
 * look the key up, then check the value's type and range. Required boolean, 32-bit signed and
 * string readers build on their optional twins and only add the missing-value error. The reader
 * keeps a reference to the JSON, so that value must outlive it.
 */
#include "framework/args.h"

#include <limits>

namespace nuvel::fw {
namespace {

constexpr std::string_view kRequired = "a value is required";

// Integers as nlohmann parses them: "12" is an integer, "12.0" and "1e3" are floats.
template <class Int>
std::optional<Int> as_integer(const nlohmann::json& value) {
  // Must come before the signed test: nlohmann also answers true to is_number_integer for unsigned
  // values, and one above the signed 64-bit maximum would not survive the signed read below. For
  // an 8-bit target, 255 passes and 256 gives none.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return std::nullopt;
    return static_cast<Int>(number);
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    // For an unsigned target the minimum is 0, so -1 is refused here.
    if (number < static_cast<std::int64_t>(std::numeric_limits<Int>::min())) return std::nullopt;
    // The sign is tested first because a negative number cast to unsigned becomes huge: -5 would
    // compare as 18446744073709551611 and be refused even for a signed target.
    if (number > 0 && static_cast<std::uint64_t>(number) >
                          static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return std::nullopt;
    return static_cast<Int>(number);
  }
  return std::nullopt;
}

}  // namespace

Args::Args(std::string_view command, const nlohmann::json& object)
    : command_(command), object_(object) {}

std::string Args::error(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return text;
}

// Absent and null both come back as a null pointer, which is how the readers treat them alike.
// Otherwise the pointer leads into the caller's JSON and is good only while that stays unchanged.
const nlohmann::json* Args::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) return nullptr;
  return &*found;
}

// Run before the lookup, since find also answers null for a non-object and the caller would be
// told about a missing key instead of the real cause.
Result<void> Args::require_object() const {
  if (object_.is_object()) return {};
  return fail("invalid args for command `" + command_ + "`: expected a JSON object");
}

// Three outcomes: a failure for a wrong type, an empty optional for a key not given, or the value.
Result<std::optional<bool>> Args::optional_boolean(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::optional<bool>();
  if (!value->is_boolean()) return fail(error(key, "expected a boolean"));
  return std::optional<bool>(value->get<bool>());
}

// The result is unwrapped twice: the outer layer holds a type failure, which is passed on
// unchanged, the inner one tells whether the key was given.
Result<bool> Args::boolean(std::string_view key) const {
  auto value = optional_boolean(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(error(key, kRequired));
  return **value;
}

Result<std::optional<std::int32_t>> Args::optional_i32(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::optional<std::int32_t>();
  auto number = as_integer<std::int32_t>(*value);
  if (!number) return fail(error(key, "expected a signed 32-bit integer"));
  return number;
}

Result<std::int32_t> Args::i32(std::string_view key) const {
  auto value = optional_i32(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(error(key, kRequired));
  return **value;
}

Result<std::uint32_t> Args::u32(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return fail(error(key, kRequired));
  auto number = as_integer<std::uint32_t>(*value);
  if (!number) return fail(error(key, "expected an unsigned 32-bit integer"));
  return *number;
}

// Negative numbers are refused. So are integers above 18446744073709551615, because nlohmann
// parses those as floats.
Result<std::uint64_t> Args::u64(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return fail(error(key, kRequired));
  auto number = as_integer<std::uint64_t>(*value);
  if (!number) return fail(error(key, "expected an unsigned 64-bit integer"));
  return *number;
}

// Integers are accepted and converted, so those beyond 2^53 may be rounded: 9007199254740993 reads
// as 9007199254740992.
Result<double> Args::f64(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return fail(error(key, kRequired));
  if (!value->is_number()) return fail(error(key, "expected a number"));
  return value->get<double>();
}

// An empty string counts as given, and so satisfies the required reader too.
Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return std::optional<std::string>();
  if (!value->is_string()) return fail(error(key, "expected a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::string> Args::string(std::string_view key) const {
  auto value = optional_string(key);
  if (!value) return fail(value.error());
  if (!*value) return fail(error(key, kRequired));
  return std::move(**value);
}

Result<std::vector<std::uint8_t>> Args::bytes(std::string_view key) const {
  if (auto object = require_object(); !object) return fail(object.error());
  const nlohmann::json* value = find(key);
  if (value == nullptr) return fail(error(key, kRequired));
  constexpr std::string_view kExpected = "expected an array of integers 0 to 255";
  if (!value->is_array()) return fail(error(key, kExpected));
  std::vector<std::uint8_t> out;
  out.reserve(value->size());
  // One bad element refuses the whole array: [1, 256] fails at 256 and returns no partial bytes.
  // An empty array gives an empty vector.
  for (const nlohmann::json& element : *value) {
    auto byte = as_integer<std::uint8_t>(element);
    if (!byte) return fail(error(key, kExpected));
    out.push_back(*byte);
  }
  return out;
}

// Returns a copy and has no way to fail: a missing key, a null and arguments that are not an
// object all read as null.
nlohmann::json Args::value(std::string_view key) const {
  const nlohmann::json* found = find(key);
  return found == nullptr ? nlohmann::json() : *found;
}

}  // namespace nuvel::fw
