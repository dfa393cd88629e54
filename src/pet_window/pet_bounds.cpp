#include "pet_window/pet_bounds.h"

#include <optional>

#include "chat_window/chat_runtime.h"
#include "chat_window/chat_seams.h"

namespace nuvel {

Status set_pet_bounds(fw::App& app, std::int32_t x, std::int32_t y, std::uint32_t w,
                      std::uint32_t h) {
  const std::optional<fw::Window> pet = app.find_window("pet");
  if (!pet) return fail("pet 窗口不存在");
  if (w == 0 || h == 0) return fail("invalid pet bounds");

  auto& runtime = app.state<ChatRuntime>();
  auto& anchor = app.state<LocalPetAnchorSlot>();
  runtime.set_pet_bounds(PetBounds{x, y, w, h});
  position_chat_window(app, anchor);
  // The pet window has no frame: its outer size is its inner size.
  const Status moved = pet->set_bounds({x, y}, {w, h});
  runtime.set_pet_bounds(std::nullopt);
  position_chat_window(app, anchor);
  return moved;
}

}  // namespace nuvel
