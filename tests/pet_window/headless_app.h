#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chat_window/chat_runtime.h"
#include "framework/app.h"
#include "framework/headless/headless_app.h"
#include "framework/headless/headless_backend.h"
#include "pet_window/hit_mask.h"
#include "shared/command.h"

namespace nuvel::testing {

// A visible or hidden transparent, frameless window of `width` x `height`.
fw::WindowSpec window_spec(std::string label, double width, double height, bool visible);

// The pet, chat and settings windows on the headless backend, with the shared state the pet
// window's and the tray's code use, and a dispatcher over `commands`.
class PetApp {
 public:
  explicit PetApp(std::span<const CommandEntry> commands,
                  std::vector<fw::WindowSpec> windows = default_windows(),
                  std::optional<fw::RgbaImage> icon = fw::RgbaImage{1, 1, {9, 8, 7, 255}});

  // pet 400 x 400 visible and always on top, chat 560 x 380 and settings 800 x 600 hidden.
  static std::vector<fw::WindowSpec> default_windows();

  fw::HeadlessBackend& backend() { return headless_.backend(); }
  fw::App& app() { return headless_.app(); }
  HitMaskMap& masks() { return *masks_; }
  std::shared_ptr<HitMaskMap> masks_handle() { return masks_; }
  ChatRuntime& runtime() { return *runtime_; }
  LocalPetAnchorSlot& anchor() { return *anchor_; }

 private:
  fw::HeadlessApp headless_;
  std::shared_ptr<HitMaskMap> masks_ = std::make_shared<HitMaskMap>();
  std::shared_ptr<ChatRuntime> runtime_ = std::make_shared<ChatRuntime>();
  std::shared_ptr<LocalPetAnchorSlot> anchor_ = std::make_shared<LocalPetAnchorSlot>();
};

}  // namespace nuvel::testing
