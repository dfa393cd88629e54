#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chat_window/chat_runtime.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "main/command.h"
#include "pet_window/hit_mask.h"

namespace nuvel::testing {

fw::WindowSpec window_spec(std::string label, double width, double height, bool visible);

// The pet, chat and settings windows on the headless backend, with the shared state the pet
// window's commands use and a dispatcher over `commands`.
class HeadlessApp {
 public:
  explicit HeadlessApp(std::span<const CommandEntry> commands,
                       std::vector<fw::WindowSpec> windows = default_windows());

  static std::vector<fw::WindowSpec> default_windows();

  fw::HeadlessBackend& backend() { return *backend_; }
  fw::App& app() { return *app_; }
  HitMaskMap& masks() { return *masks_; }
  ChatRuntime& runtime() { return *runtime_; }
  LocalPetAnchorSlot& anchor() { return *anchor_; }

 private:
  fw::HeadlessBackend* backend_;
  std::shared_ptr<HitMaskMap> masks_ = std::make_shared<HitMaskMap>();
  std::shared_ptr<ChatRuntime> runtime_ = std::make_shared<ChatRuntime>();
  std::shared_ptr<LocalPetAnchorSlot> anchor_ = std::make_shared<LocalPetAnchorSlot>();
  std::unique_ptr<fw::App> app_;
};

}  // namespace nuvel::testing
