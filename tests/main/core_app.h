#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "main/app_assembly.h"
#include "pet_window/hit_mask.h"

namespace nuvel::testing {

// What the setup step saw when the framework called it.
struct SetupSeen {
  bool ran = false;
  std::vector<std::string> windows;  // labels found, in configuration order
  bool all_states = false;           // the five shared objects were registered
  std::shared_ptr<HitMaskMap> hit_masks;
};

// The configuration of the program over the fixture bundle.
fw::AppContext fixture_context();

// The program as its entry assembles it, on the headless backend, with a setup step that only
// records what it sees (the real one starts a thread that outlives the test's app).
class CoreApp {
 public:
  explicit CoreApp(ContextBuilder build_context = &fixture_context);
  ~CoreApp();

  fw::HeadlessBackend& backend() { return *backend_; }
  fw::App& app() { return *app_; }
  const SetupSeen& setup_seen() const { return *seen_; }

  // A page command from `caller`'s top frame; fails the test when it is not answered.
  fw::HeadlessAnswer invoke(std::string_view caller, std::string_view cmd,
                            std::string_view args = "{}");

 private:
  fw::HeadlessBackend* backend_ = nullptr;
  std::shared_ptr<SetupSeen> seen_ = std::make_shared<SetupSeen>();
  std::unique_ptr<fw::App> app_;
};

// The answer as "ok <value>" or "error <text>", for exact comparisons.
std::string describe(const fw::HeadlessAnswer& answer);

}  // namespace nuvel::testing
