#pragma once

#include <cstdint>

#include "framework/app.h"
#include "framework/result.h"

namespace nuvel {

// Moves and sizes the pet window to the outer rectangle (x, y, w, h), placing the chat window
// for the new bounds before the move and for the real ones after it.
Status set_pet_bounds(fw::App& app, std::int32_t x, std::int32_t y, std::uint32_t w,
                      std::uint32_t h);

}  // namespace nuvel
