#pragma once

#include <cstdint>
#include <optional>

#include "chat_window/chat_runtime.h"
#include "framework/geometry.h"

namespace nuvel {

// A rectangle in physical screen pixels, every quantity a signed 32-bit integer.
struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  bool operator==(const PixelRect&) const = default;
};

// Rounds half away from zero and saturates to 32 bits; not-a-number gives 0.
std::int32_t round_px(double value);

// The panel layout for a requested panel width in CSS pixels.
ChatLayout derive_chat_layout(double requested_width);

// A scale factor that is not finite or not positive counts as 1.
double usable_scale_factor(double scale_factor);

// The character's box on screen: the anchor's fractions of the pet window's rectangle, or the
// whole window without an anchor.
PixelRect anchored_box(const PixelRect& pet, const std::optional<LocalPetAnchor>& anchor);

// The part of the chat window that its visible panel can take: the panel's width, centred, over
// the window's whole height.
PixelRect chat_panel_column(const PixelRect& chat, const ChatLayout& layout, double scale_factor);

struct ChatPlacementInput {
  PixelRect pet;                         // the pet window's outer rectangle
  std::optional<LocalPetAnchor> anchor;  // the character's box inside it
  double scale_factor = 1.0;             // of the pet window
  std::optional<ChatLayout> layout;      // the stored layout, if any
  std::optional<PixelRect> work_area;    // of the pet window's monitor
};

struct ChatPlacement {
  fw::Position position;
  fw::Size size;
  // The default layout, derived when the input had none; the caller stores and emits it.
  std::optional<ChatLayout> derived_layout;
  bool operator==(const ChatPlacement&) const = default;
};

// Where the chat window stands so that its visible panel is centred under the character.
ChatPlacement place_chat_window(const ChatPlacementInput& input);

}  // namespace nuvel
