#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"

namespace nuvel::fw {

// A hidden, undecorated 100 x 100 window config, for tests that need windows by label only.
WindowSpec headless_window_spec(std::string label);

// An app over a fresh headless backend, for tests: configure builder() and context(), then
// start() builds and runs it (windows created, plug-ins set up, setup hook run), and the test
// thread plays the main loop through backend().
class HeadlessApp {
 public:
  // The context's windows are headless_window_spec() of `labels`; product "Nuvel Pet" "0.2.0".
  explicit HeadlessApp(const std::vector<std::string>& labels = {"pet", "chat", "settings",
                                                                 "records", "update"});

  AppBuilder& builder() { return *builder_; }
  AppContext& context() { return context_; }
  HeadlessBackend& backend() { return *backend_; }

  // build_app, then run_app; fails with their error. Only once.
  Status start();
  // After start().
  App& app() { return *app_; }

 private:
  HeadlessBackend* backend_;
  std::optional<AppBuilder> builder_;
  AppContext context_;
  std::unique_ptr<App> app_;
};

}  // namespace nuvel::fw
