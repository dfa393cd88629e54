#pragma once

#include <expected>
#include <string>
#include <utility>

namespace nuvel {

// Fallible operations answer a value or an error text; nothing throws across the event loop.
template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

}  // namespace nuvel
