#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/headless/headless_app.h"

namespace nuvel::fw::testing {

// Starts `app`; a failure there leaves nothing to test.
inline App& start(HeadlessApp& app) {
  if (auto started = app.start(); !started) {
    ADD_FAILURE() << started.error();
    std::abort();
  }
  return app.app();
}

}  // namespace nuvel::fw::testing
