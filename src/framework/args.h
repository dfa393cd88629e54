#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace nuvel::fw {

// Typed reader for a command's JSON argument object.
// - A key that is absent or null is "not given": required readers fail, optional ones answer none.
// - Booleans are strict (only true/false). Integers must be JSON integers inside the type's range;
//   a number with a fraction or exponent form is refused for integer keys. f64 takes any number.
// - Keys not read are ignored.
// Failures name the key and the command; callers stop at the first one.
class Args {
 public:
  Args(std::string_view command, const nlohmann::json& object);

  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::int32_t> i32(std::string_view key) const;
  Result<std::optional<std::int32_t>> optional_i32(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::uint64_t> u64(std::string_view key) const;
  Result<double> f64(std::string_view key) const;
  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  // An array whose every element is an integer 0 to 255.
  Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  // Any JSON value; a missing key reads as null.
  nlohmann::json value(std::string_view key) const;

  // Fails when the arguments are not a JSON object (checked before any key).
  Result<void> require_object() const;

 private:
  std::string error(std::string_view key, std::string_view reason) const;
  const nlohmann::json* find(std::string_view key) const;

  std::string command_;
  const nlohmann::json& object_;
};

}  // namespace nuvel::fw
