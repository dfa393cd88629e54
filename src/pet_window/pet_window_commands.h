#pragma once

#include <span>

#include "framework/args.h"
#include "framework/result.h"
#include "pet_window/hit_mask.h"
#include "shared/command.h"

namespace nuvel {

// update_hit_mask and set_pet_bounds.
std::span<const CommandEntry> pet_window_commands();

// Reads update_hit_mask's keys in their documented order; the first unreadable key decides.
Result<HitMaskUpdate> read_hit_mask_update(const fw::Args& args);

}  // namespace nuvel
