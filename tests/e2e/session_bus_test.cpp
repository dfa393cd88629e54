// Starts the real nuvel-pet on a private X desktop with no D-Bus session at all, the way a bare
// X session (startx, a plain window manager) leaves it, and looks at what it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "x_session.h"

namespace nuvel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Processes whose environment carries `mark` (inherited from the program), with their names.
std::vector<std::pair<pid_t, std::string>> processes_marked(const std::string& mark) {
  std::vector<std::pair<pid_t, std::string>> found;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string environment = read_all(entry.path() / "environ");
    if (environment.find(mark + '\0') == std::string::npos) continue;
    std::string comm = read_all(entry.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    found.emplace_back(std::stoi(name), comm);
  }
  return found;
}

// The pet window, once mapped: its X id.
std::string pet_window() {
  std::istringstream out(run_tool({"xdotool", "search", "--onlyvisible", "--name", "^Nuvel Pet$"}));
  std::string id;
  out >> id;
  return id;
}

// Clicks the chat launcher at her feet: the lowest dark pixel down the pet window's centre line
// (the launcher is a dark pill under her; the desktop is blue). Nothing while it is not drawn.
void click_chat_launcher(const fs::path& shot) {
  const std::string id = pet_window();
  if (id.empty()) return;
  const std::string info = run_tool({"xwininfo", "-id", id});
  const int left = std::max(geometry_value(info, "Absolute upper-left X:  "), 0);
  const int top = std::max(geometry_value(info, "Absolute upper-left Y:  "), 0);
  const int centre_x = left + geometry_value(info, "Width: ") / 2;
  const int bottom = std::min(top + geometry_value(info, "Height: "), 800) - 1;
  run_tool({"import", "-window", "root", shot.string()});
  std::istringstream column(run_tool({"convert", shot.string(), "-crop",
                                      "1x" + std::to_string(bottom - top + 1) + "+" +
                                          std::to_string(centre_x) + "+" + std::to_string(top),
                                      "+repage", "-depth", "8", "txt:-"}));
  int lowest_dark = -1;
  for (std::string line; std::getline(column, line);) {
    int x = 0, y = 0, red = 0, green = 0, blue = 0;
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &red, &green, &blue) != 5) continue;
    if (red < 70 && green < 70 && blue < 70) lowest_dark = y;
  }
  if (lowest_dark < 0) return;
  run_tool({"xdotool", "mousemove", std::to_string(centre_x), std::to_string(top + lowest_dark - 4),
            "click", "1"});
}

class NoSessionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(::testing::TempDir()) / ("nuvel-nobus-" + std::to_string(::getpid()));
    fs::create_directories(home_ / "runtime");
    ::chmod((home_ / "runtime").c_str(), 0700);
    mark_ = "NUVEL_NO_BUS_RUN=" + std::to_string(::getpid());
    ::putenv(mark_.data());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    x_ = std::make_unique<XSession>(XSession::Options{.window_manager = true, .compositor = true});
    set_desktop_colour(32, 96, 192);
    fs::create_directories(NUVEL_E2E_ARTIFACTS);
    log_ = fs::path(NUVEL_E2E_ARTIFACTS) / "NoSessionBus.log";
    fs::remove(log_);
  }

  void TearDown() override {
    pet_.reset();
    // Whatever the program left behind of its own (an autolaunched bus outlives it).
    for (const auto& [pid, name] : processes_marked(mark_)) ::kill(pid, SIGTERM);
    x_.reset();
    ::unsetenv("NUVEL_NO_BUS_RUN");
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  fs::path home_;
  fs::path log_;
  std::string mark_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<ChildProcess> pet_;
};

TEST_F(NoSessionBusTest, StartsNoBusAndKeepsTheTokenInMemory) {
  pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVEL_PET_EXE}, log_.string());
  // The chat page reads the stored token as soon as it has loaded, with the chat's first show;
  // without a secret service the store says once that it keeps secrets in memory.
  const std::string fallback = "[secrets] secret service unavailable";
  const fs::path shot = fs::path(NUVEL_E2E_ARTIFACTS) / "no-session-bus.png";
  // Clicked again while the line does not come: her first frames may not take a click yet.
  ASSERT_TRUE(wait_until(
      [&] {
        if (read_all(log_).find(fallback) != std::string::npos) return true;
        click_chat_launcher(shot);
        return false;
      },
      120s, [] { std::this_thread::sleep_for(3s); }))
      << "no fallback line after the chat launcher was clicked; log in " << log_
      << ", screenshot in " << shot;
  std::string log = read_all(log_);
  EXPECT_EQ(log.find(fallback), log.rfind(fallback)) << log;

  std::ostringstream buses;
  for (const auto& [pid, name] : processes_marked(mark_)) {
    if (name.starts_with("dbus-") || name.starts_with("at-spi") ||
        name.starts_with("gnome-keyring")) {
      buses << pid << ' ' << name << '\n';
    }
  }
  EXPECT_EQ(buses.str(), "") << "the program started a session bus of its own";
  EXPECT_TRUE(pet_->running());
}

}  // namespace
}  // namespace nuvel::testing
