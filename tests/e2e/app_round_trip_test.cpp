// The application core with the real configuration on the GTK backend: a page command answered
// with a Chinese error travels page -> core -> page, and closing the settings window through the
// window manager only hides it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "framework/app.h"
#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "x_session.h"

extern "C" const std::byte nuvel_e2e_probe_blob[];
extern "C" const std::byte nuvel_e2e_probe_blob_end[];

namespace nuvel::testing {
namespace {

using namespace std::chrono_literals;

std::string window_id(const std::string& title) {
  std::istringstream out(run_tool({"xdotool", "search", "--name", "^" + title + "$"}));
  std::string id;
  out >> id;
  return id;
}

// The colour at the centre of window `id` on a root screenshot, as "srgb(r,g,b)".
std::string centre_colour(const std::string& id, const std::string& png) {
  std::string info = run_tool({"xwininfo", "-id", id});
  auto value = [&](const std::string& key) {
    std::size_t at = info.find(key);
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + key.size()));
  };
  int x = value("Absolute upper-left X:  ") + value("Width: ") / 2;
  int y = value("Absolute upper-left Y:  ") + value("Height: ") / 2;
  run_tool({"import", "-window", "root", png});
  std::string text = run_tool(
      {"convert", png, "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
  std::size_t at = text.rfind("srgb(");
  return at == std::string::npos ? text : text.substr(at, text.find(')', at) - at + 1);
}

bool mapped(const std::string& id) {
  return run_tool({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
}

TEST(AppRoundTripTest, ChineseErrorReturnsAndClosedSettingsOnlyHides) {
  std::string home = ::testing::TempDir() + "nuvel-round-trip-" + std::to_string(::getpid());
  std::filesystem::create_directories(home);
  ::chmod(home.c_str(), 0700);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  XSession x({.window_manager = true});
  static const fw::AssetBundle bundle(
      std::span<const std::byte>(nuvel_e2e_probe_blob, nuvel_e2e_probe_blob_end));

  std::mutex mutex;
  std::optional<nlohmann::json> answer;
  auto app = assemble_app(
      fw::gtk::make_backend({.app_name = "nuvel-round-trip"}),
      [] {
        fw::AppContext context = build_app_context(bundle);
        // The probe hands the answer to the test as an event no real page sends.
        context.access.grant_event("chat", "probe-answer", fw::AccessTable::kAllWindows);
        return context;
      },
      [&](fw::App& app, std::shared_ptr<HitMaskMap>) -> Status {
        app.listen("probe-answer", [&](const fw::JsonText& payload) {
          std::lock_guard lock(mutex);
          answer = nlohmann::json::parse(payload.text);
        });
        return {};
      });
  ASSERT_TRUE(app) << app.error();

  std::atomic<bool> settings_shown{false};
  std::atomic<bool> settings_hidden_again{false};
  std::atomic<bool> settings_alive{false};
  std::string settings_colour;
  std::thread driver([&] {
    // The chat window's page, the probe's, loads when the window is first shown.
    std::optional<fw::Window> chat;
    wait_until([&] { return (chat = (*app)->find_window("chat")).has_value(); }, 60s);
    if (chat) (void)chat->show();
    wait_until(
        [&] {
          std::lock_guard lock(mutex);
          return answer.has_value();
        },
        90s);
    auto settings = (*app)->find_window("settings");
    if (settings) {
      (void)settings->show();
      std::string id;
      settings_shown =
          wait_until([&] { return !(id = window_id("Nuvel 设置")).empty() && mapped(id); }, 60s);
      if (settings_shown) {
        // The page paints: its background, not black or the desktop.
        std::string png = home + "/settings.png";
        wait_until([&] { return (settings_colour = centre_colour(id, png)) == "srgb(20,19,18)"; },
                   60s, [] { std::this_thread::sleep_for(300ms); });
        request_wm_close(std::stoul(id));
        settings_hidden_again = wait_until([&] { return !mapped(id); }, 60s);
        settings_alive = !window_id("Nuvel 设置").empty() && settings->is_visible().has_value();
      }
    }
    (*app)->post([&] { (*app)->exit_app(0); });
  });
  auto code = fw::run_app(**app);
  driver.join();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);

  std::lock_guard lock(mutex);
  ASSERT_TRUE(answer) << "no answer reached the page";
  EXPECT_EQ((*answer)["kind"], "answer");
  EXPECT_EQ((*answer)["ok"], false);
  EXPECT_EQ((*answer)["error"], "cue 必须是对象（PerformanceCue）");
  EXPECT_TRUE(settings_shown);
  EXPECT_EQ(settings_colour, "srgb(20,19,18)");
  EXPECT_TRUE(settings_hidden_again);
  EXPECT_TRUE(settings_alive);
}

}  // namespace
}  // namespace nuvel::testing
