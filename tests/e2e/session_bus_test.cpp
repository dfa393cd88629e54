// Starts the real nuvel-pet on a private X desktop with no D-Bus session at all, the way a bare
// X session (startx, a plain window manager) leaves it, and looks at what it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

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
  // The chat page reads the stored token as soon as it has loaded; without a secret service
  // the store says once that it keeps secrets in memory.
  const std::string fallback = "[secrets] secret service unavailable";
  ASSERT_TRUE(wait_until([&] { return read_all(log_).find(fallback) != std::string::npos; }, 120s))
      << "no fallback line; log in " << log_;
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
