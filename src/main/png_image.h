#pragma once

#include <cstdint>
#include <span>

#include "framework/geometry.h"
#include "framework/result.h"

namespace nuvel {

// Any PNG as top-down 8-bit RGBA with straight alpha.
Result<fw::RgbaImage> decode_png(std::span<const std::uint8_t> file);

}  // namespace nuvel
