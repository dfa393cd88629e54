#include "pet_window/pet_bounds.h"

#include <optional>

#include "shared/chat_window.h"

namespace nuvel {

Status set_pet_bounds(fw::App& app, std::int32_t x, std::int32_t y, std::uint32_t w,
                      std::uint32_t h) {
  const std::optional<fw::Window> pet = app.find_window("pet");
  if (!pet) return fail("pet 窗口不存在");
  if (w == 0 || h == 0) return fail("invalid pet bounds");

  auto& chat = app.state<ChatWindow>();
  chat.follow_pet(app, PetBounds{x, y, w, h});
  // The pet window has no frame: its outer size is its inner size.
  const Status moved = pet->set_bounds({x, y}, {w, h});
  chat.follow_pet(app, std::nullopt);
  return moved;
}

}  // namespace nuvel
