#include "main/setup.h"

#include <optional>
#include <utility>

#include "pet_window/hit_mask.h"
#include "pet_window/hit_test_thread.h"
#include "pet_window/screen_unseen.h"
#include "tray/no_tray_notice.h"
#include "tray/tray.h"

namespace nuvel {

std::optional<std::uint32_t> owner_change_error(std::intptr_t result, std::uint32_t last_error) {
  if (result != 0 || last_error == 0) return std::nullopt;
  return last_error;
}

Status setup_app(fw::App& app, std::shared_ptr<HitMaskMap> hit_masks) {
  {
    const std::optional<fw::Window> pet = app.find_window("pet");
    if (!pet) return fail("pet 窗口未预创建");
    const std::optional<fw::Window> chat = app.find_window("chat");
    if (!chat) return fail("chat 窗口未预创建");
    // Owned: the chat window stays above the pet window, hides while it is minimized and goes
    // when it is destroyed.
    if (Status owned = chat->set_owner(*pet); !owned) return owned;
  }
  rest_while_unseen(app, start_hit_test_thread(app, std::move(hit_masks)));
  Result<fw::Tray> tray = build_tray(app);
  if (!tray) return fail(tray.error());
  start_no_tray_notice(app, std::move(*tray));
  return {};
}

}  // namespace nuvel
