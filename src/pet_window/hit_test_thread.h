#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "framework/app.h"
#include "pet_window/hit_mask.h"
#include "pet_window/hit_test_pace.h"
#include "pet_window/hit_test_pass.h"

namespace nuvel {

// The hit-test pass's view of the running application. Queries run on the calling thread;
// click-through requests are posted to the main thread, and one that fails there marks its window
// Unknown in `ledger`.
class AppHitTestDesktop final : public HitTestDesktop {
 public:
  AppHitTestDesktop(fw::App& app, std::shared_ptr<ClickThroughLedger> ledger);

  Result<fw::CursorReading> read_cursor() override;
  WindowPresence presence(std::string_view label) override;
  std::optional<HitRect> live_rect(std::string_view label) override;
  bool request_click_through(std::string_view label, bool ignore) override;
  void broadcast_cursor(fw::CursorReading cursor) override;
  bool shapes_input() override;
  void reshape(std::string_view label) override;

 private:
  fw::App& app_;
  std::shared_ptr<ClickThroughLedger> ledger_;
};

// Starts the detached hit-test thread, which runs one pass every 16 ms until the process ends,
// and answers its pace (which rests it while nobody can see the screen). A thread that cannot be
// created stops the program.
std::shared_ptr<HitTestPace> start_hit_test_thread(fw::App& app, std::shared_ptr<HitMaskMap> masks);

}  // namespace nuvel
