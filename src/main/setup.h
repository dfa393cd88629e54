#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/app.h"
#include "framework/result.h"

namespace nuvel {

class HitMaskMap;

// The one-time step after the windows exist: checks the pet and chat windows, makes the chat
// window owned by the pet window, starts the hit-test thread with `hit_masks`, has the pet page
// told whenever nobody can see the screen, builds the tray and watches whether a tray shows it.
// An error ends the program.
Status setup_app(fw::App& app, std::shared_ptr<HitMaskMap> hit_masks);

// Win32 owner change through SetWindowLongPtrW(GWLP_HWNDPARENT): the call answers the previous
// owner, so 0 is a failure only when the last-error code (cleared before the call) is non-zero.
// Answers that code when the change failed.
std::optional<std::uint32_t> owner_change_error(std::intptr_t result, std::uint32_t last_error);

}  // namespace nuvel
