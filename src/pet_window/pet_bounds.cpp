#include "pet_window/pet_bounds.h"

#include <optional>

#include "chat_window/chat_runtime.h"
#include "chat_window/chat_seams.h"

namespace nuvel {

namespace {

// The framework moves and sizes in two requests; both go out in the same main-loop turn, the
// first failing one decides the answer.
Status move_and_size(const fw::Window& pet, std::int32_t x, std::int32_t y, std::uint32_t w,
                     std::uint32_t h) {
  if (Status moved = pet.set_position({x, y}); !moved) return moved;
  // The pet window has no frame: its outer size is its inner size.
  return pet.set_size({w, h});
}

}  // namespace

Status set_pet_bounds(fw::App& app, std::int32_t x, std::int32_t y, std::uint32_t w,
                      std::uint32_t h) {
  const std::optional<fw::Window> pet = app.find_window("pet");
  if (!pet) return fail("pet 窗口不存在");
  if (w == 0 || h == 0) return fail("invalid pet bounds");

  auto& runtime = app.state<ChatRuntime>();
  auto& anchor = app.state<LocalPetAnchorSlot>();
  runtime.set_pet_bounds(PetBounds{x, y, w, h});
  position_chat_window(app, anchor);
  const Status moved = move_and_size(*pet, x, y, w, h);
  runtime.set_pet_bounds(std::nullopt);
  position_chat_window(app, anchor);
  return moved;
}

}  // namespace nuvel
