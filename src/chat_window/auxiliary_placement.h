#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "chat_window/chat_geometry.h"
#include "framework/geometry.h"

namespace nuvel {

struct AuxiliaryPlacementInput {
  fw::Size window;                     // outer size of the window to open
  std::optional<PixelRect> shown_at;   // where it stands, when it is already on screen
  std::vector<PixelRect> avoid;        // what must not cover it: the character, the chat panel
  std::optional<PixelRect> work_area;  // of the pet's monitor
  std::int32_t gap = 0;                // between the window and what it avoids
  std::optional<fw::Size> min_size;    // a window the user may resize: the least it may have
};

struct AuxiliaryPlacement {
  fw::Position position;
  std::optional<fw::Size> size;  // a resizable window narrowed (or shortened) to the room there
  bool operator==(const AuxiliaryPlacement&) const = default;
};

// Where an auxiliary window (settings, records, update) opens so that the pet and its chat do not
// cover it: beside them on the pet's monitor (left or right, the roomier side first; then below or
// above), centred on them along the other axis and held inside the work area. Where no side has
// room for the whole window, a resizable one takes the room of a side that holds its least size;
// else it stands against the work area's edge on the roomier side. None leaves the window where it
// is: nothing to avoid, no work area, or a window already on screen that nothing covers.
std::optional<AuxiliaryPlacement> place_auxiliary_window(const AuxiliaryPlacementInput& input);

}  // namespace nuvel
