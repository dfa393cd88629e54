// Starts the real nuvel-pet on a private X desktop (Xvfb, openbox, xcompmgr) and looks at it
// the way a user's desktop would, through the X11 tools.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "x_session.h"

namespace nuvel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr unsigned char kDesktop[3] = {32, 96, 192};
// The private desktop's screen (XSession's default), all of it work area under openbox.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The pet window's size before the page has sized it.
constexpr int kConfiguredWidth = 512;
constexpr int kConfiguredHeight = 768;

std::vector<std::string> ids(const std::vector<std::string>& search) {
  std::vector<std::string> argv{"xdotool", "search"};
  argv.insert(argv.end(), search.begin(), search.end());
  std::istringstream out(run_tool(argv));
  std::vector<std::string> found;
  for (std::string id; out >> id;) found.push_back(id);
  return found;
}

std::string property(const std::string& id, const std::string& name) {
  return run_tool({"xprop", "-id", id, name});
}

bool mapped(const std::string& id) {
  return run_tool({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
}

// "srgb(32,96,192)" of the pixel at (x, y) of a PNG file.
std::string pixel(const fs::path& png, int x, int y) {
  std::string text = run_tool({"convert", png.string(), "-crop",
                               "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
  std::size_t at = text.rfind("srgb(");
  if (at == std::string::npos) return text;
  return text.substr(at, text.find(')', at) - at + 1);
}

// The window that holds the pointer at the screen's top level: the root where the window the
// pointer is over lets it through.
std::string window_under_pointer() {
  std::istringstream out(run_tool({"xdotool", "getmouselocation", "--shell"}));
  for (std::string line; std::getline(out, line);)
    if (line.starts_with("WINDOW=")) return line.substr(7);
  return "";
}

std::string root_window_id() {
  const std::string info = run_tool({"xwininfo", "-root"});
  const std::size_t at = info.find("Window id: ");
  if (at == std::string::npos) return "";
  return std::to_string(std::stoul(info.substr(at + 11), nullptr, 0));
}

class PetProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(::testing::TempDir()) / ("nuvel-e2e-" + std::to_string(::getpid()));
    fs::create_directories(home_ / "runtime");
    ::chmod((home_ / "runtime").c_str(), 0700);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    x_ = std::make_unique<XSession>(XSession::Options{.window_manager = true, .compositor = true});
    set_desktop_colour(kDesktop[0], kDesktop[1], kDesktop[2]);
    fs::create_directories(NUVEL_E2E_ARTIFACTS);
    log_ = fs::path(NUVEL_E2E_ARTIFACTS) /
           (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".log");
    fs::remove(log_);
    pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVEL_PET_EXE}, log_.string());
    // Started means: the pet window has stayed mapped for a few polls and all five exist.
    int steady = 0;
    ASSERT_TRUE(wait_until(
        [&] {
          auto found = ids({"--onlyvisible", "--name", "^Nuvel Pet$"});
          if (found.size() != 1 || ids({"--name", "^Nuvel · 软件更新$"}).empty()) {
            steady = 0;
            return false;
          }
          steady = found.front() == pet_id_ ? steady + 1 : 1;
          pet_id_ = found.front();
          return steady >= 5;
        },
        90s))
        << "nuvel-pet did not show its window; log in " << log_;
  }

  void TearDown() override {
    pet_.reset();
    x_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // The pet page grows the window to the work area's height (the whole screen here) once the
  // character has loaded, which takes a while on a busy machine. `info` is xwininfo's last answer.
  // The page sizes the window to her stage once the character has loaded.
  bool wait_for_page_size(std::string& info) {
    return wait_until(
        [&] {
          info = run_tool({"xwininfo", "-id", pet_id_});
          return geometry_value(info, "Width: ") != kConfiguredWidth &&
                 geometry_value(info, "Height: ") != kConfiguredHeight;
        },
        120s);
  }

  fs::path home_;
  fs::path log_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<ChildProcess> pet_;
  std::string pet_id_;
};

TEST_F(PetProcessTest, OnlyThePetWindowShowsUndecoratedAboveAndOffTheTaskbar) {
  EXPECT_EQ(ids({"--onlyvisible", "--name", "^Nuvel Pet$"}).size(), 1u);
  EXPECT_EQ(run_tool({"xdotool", "getwindowname", pet_id_}), "Nuvel Pet\n");
  // No decorations in the Motif hints (flags, functions, decorations = 0).
  EXPECT_NE(property(pet_id_, "_MOTIF_WM_HINTS").find("= 0x2, 0x0, 0x0"), std::string::npos)
      << property(pet_id_, "_MOTIF_WM_HINTS");
  ASSERT_TRUE(wait_until(
      [&] {
        std::string state = property(pet_id_, "_NET_WM_STATE");
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
               state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
      },
      30s))
      << property(pet_id_, "_NET_WM_STATE");
  std::string info;
  EXPECT_TRUE(wait_for_page_size(info)) << info;
  EXPECT_GT(geometry_value(info, "Width: "), 0);
  EXPECT_LT(geometry_value(info, "Width: "), kScreenWidth);
  EXPECT_LT(geometry_value(info, "Height: "), kScreenHeight);

  for (const char* title : {"Nuvel 聊天", "Nuvel 设置", "Nuvel · 聊天记录", "Nuvel · 软件更新"}) {
    auto found = ids({"--name", std::string("^") + title + "$"});
    ASSERT_EQ(found.size(), 1u) << title;
    EXPECT_FALSE(mapped(found.front())) << title << " is visible at start";
  }
  EXPECT_TRUE(pet_->running());
}

TEST_F(PetProcessTest, TheCharacterStandsOnTheDesktopShowingThroughTheWindow) {
  // The page grows the window once the character has loaded; its first frames follow.
  std::string info;
  ASSERT_TRUE(wait_for_page_size(info)) << info;
  int left = geometry_value(info, "Absolute upper-left X:  ");
  int top = geometry_value(info, "Absolute upper-left Y:  ");
  int width = geometry_value(info, "Width: ");
  int height = geometry_value(info, "Height: ");
  // A window grown about the character's feet may reach beyond the screen; only the part on
  // the screen counts.
  width = std::min(left + width, kScreenWidth) - std::max(left, 0);
  height = std::min(top + height, kScreenHeight) - std::max(top, 0);
  left = std::max(left, 0);
  top = std::max(top, 0);
  ASSERT_GT(width, 0);
  const std::string desktop = "srgb(" + std::to_string(kDesktop[0]) + "," +
                              std::to_string(kDesktop[1]) + "," + std::to_string(kDesktop[2]) + ")";
  const fs::path shot = fs::path(NUVEL_E2E_ARTIFACTS) / "pet-desktop.png";
  // The corners are empty stage, so they show the desktop (black would mean no transparency);
  // the character stands in the lower part of the window, so some of it is not the desktop.
  std::vector<std::pair<int, int>> corners{{left + 4, top + 4},
                                           {left + width - 5, top + 4},
                                           {left + 4, top + height - 5},
                                           {left + width - 5, top + height - 5}};
  const std::string lower_half = std::to_string(width) + "x" + std::to_string(height / 2) + "+" +
                                 std::to_string(left) + "+" + std::to_string(top + height / 2);
  double drawn = 0;
  auto corners_clear = [&] {
    for (auto [x, y] : corners) {
      if (pixel(shot, x, y) != desktop) return false;
    }
    return true;
  };
  bool shown = wait_until(
      [&] {
        run_tool({"import", "-window", "root", shot.string()});
        drawn = std::stod(run_tool({"convert", shot.string(), "-crop", lower_half, "+repage",
                                    "-fill", "black", "-opaque", desktop, "-fill", "white",
                                    "+opaque", "black", "-format", "%[fx:mean]", "info:"}));
        return drawn > 0.02 && corners_clear();
      },
      60s, [] { std::this_thread::sleep_for(500ms); });
  EXPECT_TRUE(shown) << "corner pixel: " << pixel(shot, corners[0].first, corners[0].second)
                     << ", share of the lower half drawn: " << drawn << ", screenshot in " << shot;
  EXPECT_TRUE(pet_->running());
}

TEST_F(PetProcessTest, EmptyPixelsLetThePointerThroughAndTheCharacterTakesIt) {
  std::string info;
  ASSERT_TRUE(wait_for_page_size(info)) << info;
  const int left = std::max(geometry_value(info, "Absolute upper-left X:  "), 0);
  const int top = std::max(geometry_value(info, "Absolute upper-left Y:  "), 0);
  const int width = geometry_value(info, "Width: ");
  const int centre_x = left + width / 2;
  const int bottom = std::min(top + geometry_value(info, "Height: "), kScreenHeight) - 1;
  const std::string desktop = "srgb(" + std::to_string(kDesktop[0]) + "," +
                              std::to_string(kDesktop[1]) + "," + std::to_string(kDesktop[2]) + ")";
  const fs::path shot = fs::path(NUVEL_E2E_ARTIFACTS) / "pet-pointer.png";

  // A point on her: the middle of the longest run of drawn pixels down the window's centre line.
  int on_her = -1;
  ASSERT_TRUE(wait_until(
      [&] {
        run_tool({"import", "-window", "root", shot.string()});
        std::istringstream column(
            run_tool({"convert", shot.string(), "-crop",
                      "1x" + std::to_string(bottom - top + 1) + "+" + std::to_string(centre_x) +
                          "+" + std::to_string(top),
                      "+repage", "txt:-"}));
        int run = 0;
        int longest = 0;
        int y = 0;
        for (std::string line; std::getline(column, line);) {
          if (line.starts_with("#")) continue;
          run = line.find(desktop) == std::string::npos ? run + 1 : 0;
          if (run > longest) {
            longest = run;
            on_her = top + y - run / 2;
          }
          ++y;
        }
        return longest > 40;
      },
      60s, [] { std::this_thread::sleep_for(500ms); }))
      << "no drawn pixels down the centre line; screenshot in " << shot;

  const std::string root = root_window_id();
  ASSERT_FALSE(root.empty());
  struct Case {
    const char* where;
    int x, y;
    bool through;
  };
  const Case cases[] = {
      {"the window's top-left corner", left + 8, top + 8, true},
      {"the character", centre_x, on_her, false},
      // Below her head, where a notice over her (no tray on this desktop) can stand.
      {"the window's left edge three quarters down", left + 8, top + (bottom - top) * 3 / 4, true},
  };
  for (const Case& c : cases) {
    std::string under;
    // The hit-test thread switches the window within a few passes of the move.
    const bool settled = wait_until(
        [&] {
          run_tool({"xdotool", "mousemove", std::to_string(c.x), std::to_string(c.y)});
          under = window_under_pointer();
          return (under == root) == c.through;
        },
        20s, [] { std::this_thread::sleep_for(250ms); });
    EXPECT_TRUE(settled) << c.where << " at " << c.x << "," << c.y << ": pointer held by window "
                         << under << " (root " << root << ")";
  }
  EXPECT_TRUE(pet_->running());
}

}  // namespace
}  // namespace nuvel::testing
