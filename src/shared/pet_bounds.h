#pragma once

#include <cstdint>

namespace nuvel {

// The pet window's outer rectangle while set_pet_bounds applies it (physical pixels).
struct PetBounds {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool operator==(const PetBounds&) const = default;
};

}  // namespace nuvel
