/*
 * Runs paint_pages_on_cpu_without_gpu on made-up DRI folders and checks the environment variable
 * it leaves behind. The variable belongs to the whole process, so the folder and the variable are
 * cleared before and after each test and again before each case.
 */
#include "framework/gtk/page_painting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace nuvel::fw::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class PagePaintingTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  // Without this, the "1" left by one case would look like the user's own choice in the next.
  void reset() {
    fs::remove_all(dri_);
    ::unsetenv(kVariable);
  }

  void make_nodes(const std::vector<std::string>& names) {
    fs::create_directories(dri_);
    // Plain one-byte files take the place of device nodes, so the cases differ by file name only.
    for (const auto& name : names) std::ofstream(dri_ / name).put('\0');
  }

  static std::optional<std::string> variable() {
    const char* value = std::getenv(kVariable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dri_ = fs::path(::testing::TempDir()) / ("nuvel-dri-" + std::to_string(::getpid()));
};

TEST_F(PagePaintingTest, PagesPaintOnTheCpuOnlyWithoutARenderNode) {
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> nodes;  // none: no folder at all
    const char* user_value;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no DRI folder", std::nullopt, nullptr, "1"},
      {"an empty DRI folder", std::vector<std::string>{}, nullptr, "1"},
      {"a display card but no render node", std::vector<std::string>{"card0"}, nullptr, "1"},
      {"a render node", std::vector<std::string>{"card0", "renderD128"}, nullptr, std::nullopt},
      {"the user's own choice", std::nullopt, "0", "0"},
  };
  for (const Case& c : cases) {
    reset();
    // An empty list still makes the folder; no list leaves it absent.
    if (c.nodes) make_nodes(*c.nodes);
    if (c.user_value) ::setenv(kVariable, c.user_value, 1);
    paint_pages_on_cpu_without_gpu(dri_);
    EXPECT_EQ(variable(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace nuvel::fw::gtk
