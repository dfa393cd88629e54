// Click-through on a real X server: the GTK backend on a private Xvfb with openbox, a pet page
// whose left half is empty above another window, and clicks sent by xdotool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/setup.h"
#include "pet_window/hit_mask.h"
#include "pet_window/pet_window_commands.h"
#include "x_session.h"

extern "C" const std::byte nuvel_click_through_blob[];
extern "C" const std::byte nuvel_click_through_blob_end[];

namespace nuvel {
namespace {

using namespace std::chrono_literals;

// The windows whose pages saw a mouse press, in order.
struct Clicks {
  std::mutex mutex;
  std::vector<std::string> labels;
  bool under_ready = false;
};
Clicks clicks;

Result<fw::JsonText> record_click(CommandCall& call) {
  std::lock_guard lock(clicks.mutex);
  clicks.labels.push_back(call.caller_label);
  return fw::JsonText::null();
}

Result<fw::JsonText> page_ready(CommandCall& call) {
  std::lock_guard lock(clicks.mutex);
  // The hidden chat window shows the same page.
  if (call.caller_label == "settings") clicks.under_ready = true;
  return fw::JsonText::null();
}

constexpr std::array kTestCommands{CommandEntry{"record_click", &record_click},
                                   CommandEntry{"page_ready", &page_ready}};

fw::WindowSpec config(std::string label, std::string page, bool visible, bool on_top) {
  fw::WindowSpec window;
  window.label = std::move(label);
  window.page = std::move(page);
  window.title = window.label;
  window.width = 400;
  window.height = 300;
  window.resizable = false;
  window.transparent = window.label == "pet";
  window.decorations = false;
  window.shadow = false;
  window.always_on_top = on_top;
  window.skip_taskbar = true;
  window.visible = visible;
  window.center = true;
  return window;
}

// Moves the pointer to `at` and clicks until the press lands on `expected` twice in a row (the
// switch follows the cursor within a few passes, not at once); answers the last receiver.
std::string click_until(fw::Position at, const std::string& expected,
                        std::chrono::seconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  std::string last;
  int in_a_row = 0;
  while (std::chrono::steady_clock::now() < deadline && in_a_row < 2) {
    testing::run_tool({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y)});
    std::this_thread::sleep_for(150ms);
    std::size_t before = 0;
    {
      std::lock_guard lock(clicks.mutex);
      before = clicks.labels.size();
    }
    testing::run_tool({"xdotool", "click", "1"});
    const bool heard = testing::wait_until(
        [&] {
          std::lock_guard lock(clicks.mutex);
          return clicks.labels.size() > before;
        },
        10s);
    if (!heard) continue;
    {
      std::lock_guard lock(clicks.mutex);
      last = clicks.labels.back();
    }
    in_a_row = last == expected ? in_a_row + 1 : 0;
  }
  return last;
}

struct Outcome {
  bool pages_ready = false;
  std::string empty_half;
  std::string filled_half;
  std::string empty_half_again;
  std::string stale;
};

void run_scenario(fw::App& app, HitMaskMap& masks, Outcome& outcome) {
  outcome.pages_ready = testing::wait_until(
      [&] {
        std::lock_guard lock(clicks.mutex);
        return clicks.under_ready && masks.read("pet", [](const HitMask&) { return true; });
      },
      120s);
  const std::optional<fw::Window> pet = app.find_window("pet");
  const Result<fw::Position> origin = pet ? pet->outer_position() : fail("no pet window");
  const Result<fw::Size> size = pet ? pet->outer_size() : fail("no pet window");
  if (outcome.pages_ready && origin && size) {
    const std::int32_t w = static_cast<std::int32_t>(size->width);
    const std::int32_t h = static_cast<std::int32_t>(size->height);
    const fw::Position empty{origin->x + w / 4, origin->y + h / 2};
    const fw::Position filled{origin->x + 3 * w / 4, origin->y + h / 2};
    outcome.empty_half = click_until(empty, "settings", 60s);
    outcome.filled_half = click_until(filled, "pet", 60s);
    outcome.empty_half_again = click_until(empty, "settings", 60s);
    // The page stops reporting: 1.5 s later its grid is stale and the window takes the mouse.
    (void)app.emit_to_window("pet", "stop-reporting", fw::JsonText::null());
    outcome.stale = click_until(empty, "pet", 60s);
  }
  std::fprintf(stderr, "[e2e] ready %d, empty %s, filled %s, empty again %s, stale %s\n",
               outcome.pages_ready, outcome.empty_half.c_str(), outcome.filled_half.c_str(),
               outcome.empty_half_again.c_str(), outcome.stale.c_str());
  app.exit_app(0);
}

TEST(ClickThroughOnX11, EmptyCellsLetClicksThroughUntilTheReportGoesStale) {
  const std::string home =
      ::testing::TempDir() + "nuvel-click-through-" + std::to_string(::getpid());
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  // Up until the process ends, which takes Xvfb and openbox with it: the hit-test thread and GTK
  // keep their display connections open to the last moment.
  // A compositing manager too: without one the window shows only its taken cells, and a stale
  // grid cannot make it take clicks where it does not show.
  new testing::XSession(testing::XSession::Options{.compositor = true});

  const fw::AssetBundle bundle{
      std::span<const std::byte>(nuvel_click_through_blob, nuvel_click_through_blob_end)};
  auto masks = std::make_shared<HitMaskMap>();
  fw::AppBuilder builder(fw::gtk::make_backend({.app_name = "nuvel-click-through-test"}));
  ASSERT_TRUE(builder.register_state(masks));
  ASSERT_TRUE(builder.register_state(std::make_shared<LocalPetAnchorSlot>()));
  ASSERT_TRUE(builder.register_state(std::make_shared<ChatRuntime>()));
  ASSERT_TRUE(builder.register_state<ChatWindow>(std::make_shared<AppChatWindow>()));
  builder.set_command_dispatcher(
      dispatcher_over({pet_window_commands(), std::span<const CommandEntry>(kTestCommands)}));
  Outcome outcome;
  std::thread scenario;
  builder.set_setup_hook([&](fw::App& app) -> Status {
    if (Status set_up = setup_app(app, masks); !set_up) return set_up;
    scenario = std::thread(run_scenario, std::ref(app), std::ref(*masks), std::ref(outcome));
    return {};
  });

  fw::AppContext context;
  context.product.display_name = "Nuvel Pet";
  context.product.version = "0.2.0";
  context.product.identifier = "net.orrindale.nuvelpet.test";
  // The window underneath first, so the pet window is created above it.
  context.windows = {config("settings", "under.html", true, false),
                     config("pet", "pet.html", true, true),
                     config("chat", "under.html", false, false)};
  context.assets = &bundle;
  fw::RgbaImage icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
  context.default_window_icon = icon;

  auto app = fw::build_app(std::move(builder), std::move(context));
  ASSERT_TRUE(app) << app.error();
  // The hit-test thread holds the application until the process ends.
  fw::App& running = *app->release();
  const Result<int> code = fw::run_app(running);
  if (scenario.joinable()) scenario.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);

  ASSERT_TRUE(outcome.pages_ready);
  EXPECT_EQ(outcome.empty_half, "settings");
  EXPECT_EQ(outcome.filled_half, "pet");
  EXPECT_EQ(outcome.empty_half_again, "settings");
  EXPECT_EQ(outcome.stale, "pet");
}

}  // namespace
}  // namespace nuvel
