// The update road on a private X desktop (Xvfb, openbox, xcompmgr): version N, installed by its
// installer, finds N+1 on the development update server, and the update window downloads,
// verifies and installs it; the installer puts N+1 in place and starts it. A tampered installer
// and a manifest naming an older version are refused, and the running version keeps working.
// Apart: "稍后" and "跳过此版本" close the offer, and what the next check offers after each.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "x_session.h"

namespace nuvel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kPort = NUVEL_DEMO_PORT;
const std::string kServer = "http://127.0.0.1:" + kPort;
const std::string kUpdateTitle = "^Nuvel · 软件更新$";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& text) {
  fs::path part = path.string() + ".part";
  std::ofstream(part, std::ios::binary) << text;
  fs::rename(part, path);  // the server reads the old file or the new one, never half of one
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++found;
  }
  return found;
}

std::optional<std::string> visible_window(const std::string& title) {
  std::istringstream out(run_tool({"xdotool", "search", "--onlyvisible", "--name", title}));
  std::string id;
  if (out >> id) return id;
  return std::nullopt;
}

// The window as the screen shows it (with the compositor, from the root window).
void screenshot(const std::string& id, const std::string& name) {
  std::string info = run_tool({"xwininfo", "-id", id});
  std::string crop = std::to_string(geometry_value(info, "Width: ")) + "x" +
                     std::to_string(geometry_value(info, "Height: ")) + "+" +
                     std::to_string(geometry_value(info, "Absolute upper-left X:  ")) + "+" +
                     std::to_string(geometry_value(info, "Absolute upper-left Y:  "));
  fs::path shot = fs::path(NUVEL_E2E_ARTIFACTS) / ("update-window-" + name + ".png");
  run_tool({"import", "-window", "root", "-crop", crop, "+repage", shot.string()});
  EXPECT_TRUE(fs::exists(shot)) << shot;
}

// Whether the window shows the primary button's pink, above its text where press_primary clicks.
bool primary_button_drawn(const std::string& id) {
  std::string info = run_tool({"xwininfo", "-id", id});
  const int x = geometry_value(info, "Absolute upper-left X:  ") + 205;
  const int y = geometry_value(info, "Absolute upper-left Y:  ") + 476;
  std::string text =
      run_tool({"import", "-window", "root", "-crop",
                "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"});
  int red = 0, green = 0, blue = 0;
  const std::size_t at = text.find(": (");
  if (at == std::string::npos ||
      std::sscanf(text.c_str() + at, ": (%d,%d,%d", &red, &green, &blue) != 3) {
    return false;
  }
  return red > 180 && red > green + 40;
}

// The dialog's primary button ("立即更新", "重试" after a failure), clicked where the 420 x 520
// window shows it: last-but-two in the bottom row, whose two other buttons have fixed texts.
void press_primary(const std::string& id) {
  run_tool({"xdotool", "windowactivate", "--sync", id});
  run_tool({"xdotool", "mousemove", "--window", id, "205", "488", "click", "1"});
}

// The dialog's other two buttons, "稍后" and "跳过此版本", right of the primary one in that row.
void press_later(const std::string& id) {
  run_tool({"xdotool", "windowactivate", "--sync", id});
  run_tool({"xdotool", "mousemove", "--window", id, "271", "488", "click", "1"});
}

void press_skip(const std::string& id) {
  run_tool({"xdotool", "windowactivate", "--sync", id});
  run_tool({"xdotool", "mousemove", "--window", id, "355", "488", "click", "1"});
}

// This user's processes started from `program` itself.
std::vector<pid_t> running_from(const fs::path& program) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ignored;
    if (fs::equivalent(entry.path() / "exe", program, ignored)) found.push_back(std::stoi(name));
  }
  return found;
}

class UpdateRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::path(::testing::TempDir()) / ("nuvel-update-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "runtime");
    ::chmod((home_ / "runtime").c_str(), 0700);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
    program_ = home_ / "data" / "nuvel-pet" / "nuvel-pet";
    serve_ = home_ / "serve";
    fs::create_directories(serve_);
    fs::create_directories(NUVEL_E2E_ARTIFACTS);
    x_ = std::make_unique<XSession>(XSession::Options{.window_manager = true, .compositor = true});
    set_desktop_colour(32, 96, 192);
  }

  void TearDown() override {
    for (pid_t pid : running_from(program_)) ::kill(pid, SIGTERM);
    pet_.reset();
    server_.reset();
    x_.reset();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // Packs and signs `exe` as `version` into `folder`, as ./dev release does.
  void make_release(const std::string& exe, const std::string& version, const fs::path& folder) {
    run_tool({"bash", std::string(NUVEL_SOURCE_DIR) + "/tools/release/make-release.sh", "--exe",
              exe, "--version", version, "--out", folder.string(), "--url-base", kServer, "--notes",
              "## 新版本\n- 更新之路的测试", "--secret-key", NUVEL_DEMO_KEY});
    ASSERT_TRUE(fs::exists(folder / "latest.json")) << "make-release failed for " << version;
  }

  fs::path artifact(const std::string& name) const {
    return fs::path(NUVEL_E2E_ARTIFACTS) / ("update-road-" + name + ".log");
  }
  std::string server_log() const { return read_file(artifact("server")); }

  bool wait_for_log(const std::string& line, std::size_t times, std::chrono::seconds limit) {
    return wait_until([&] { return count(server_log(), line) >= times; }, limit);
  }

  std::string wait_for_update_window(std::chrono::seconds limit) {
    std::optional<std::string> id;
    EXPECT_TRUE(wait_until([&] { return (id = visible_window(kUpdateTitle)).has_value(); }, limit))
        << "no update window; logs in " << NUVEL_E2E_ARTIFACTS;
    // Its page loads with the window's first show: the dialog is there once its primary button's
    // pink shows.
    EXPECT_TRUE(id && wait_until([&] { return primary_button_drawn(*id); }, 60s))
        << "the update window shows no dialog; logs in " << NUVEL_E2E_ARTIFACTS;
    std::this_thread::sleep_for(300ms);
    return id.value_or("");
  }

  void start_server() {
    fs::remove(artifact("server"));
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"node",
                                 std::string(NUVEL_SOURCE_DIR) + "/tools/update-server/main.js",
                                 serve_.string(), "--port", kPort},
        artifact("server").string());
    ASSERT_TRUE(wait_for_log("serving", 1, 20s)) << server_log();
  }

  fs::path home_;
  fs::path program_;
  fs::path serve_;
  std::unique_ptr<XSession> x_;
  std::unique_ptr<ChildProcess> server_;
  std::unique_ptr<ChildProcess> pet_;
};

TEST_F(UpdateRoadTest, VersionNBecomesNPlusOneAndRefusesTamperedAndOlderReleases) {
  const std::string next_run = "nuvel-pet-" NUVEL_NEXT_VERSION "-linux-x86_64.run";
  make_release(NUVEL_CURRENT_EXE, NUVEL_CURRENT_VERSION, home_ / "current");
  make_release(NUVEL_NEXT_EXE, NUVEL_NEXT_VERSION, home_ / "next");
  const std::string genuine = read_file(home_ / "next" / next_run);
  const std::string current_exe = read_file(NUVEL_CURRENT_EXE);
  const std::string next_exe = read_file(NUVEL_NEXT_EXE);

  // Version N, installed as a user installs it.
  run_tool({(home_ / "current" / ("nuvel-pet-" NUVEL_CURRENT_VERSION "-linux-x86_64.run")).string(),
            "--quiet"});
  ASSERT_EQ(read_file(program_), current_exe);

  // N+1 is offered, but its installer was changed after signing.
  write_file(serve_ / "latest.json", read_file(home_ / "next" / "latest.json"));
  write_file(serve_ / next_run, genuine + "echo tampered\n");
  fs::remove(artifact("server"));
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"node",
                               std::string(NUVEL_SOURCE_DIR) + "/tools/update-server/main.js",
                               serve_.string(), "--port", kPort, "--bytes-per-second", "6000000"},
      artifact("server").string());
  ASSERT_TRUE(wait_for_log("serving", 1, 20s)) << server_log();
  pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_.string()},
                                        artifact("current").string());

  // The start-up check finds N+1 and the update window offers it.
  std::string window = wait_for_update_window(240s);
  ASSERT_FALSE(window.empty());
  EXPECT_TRUE(
      wait_for_log("GET /api/check?platform=linux-x86_64&version=" NUVEL_CURRENT_VERSION, 1, 1s));
  screenshot(window, "offer");

  press_primary(window);
  ASSERT_TRUE(wait_for_log("sending " + next_run, 1, 60s)) << server_log();
  std::this_thread::sleep_for(2s);
  screenshot(window, "progress");
  ASSERT_TRUE(wait_for_log("sent " + next_run, 1, 120s)) << server_log();
  std::this_thread::sleep_for(3s);
  screenshot(window, "refused-tampered");
  // Refused without harm: N runs on, as it was installed.
  EXPECT_TRUE(pet_->running());
  EXPECT_EQ(read_file(program_), current_exe);
  EXPECT_EQ(running_from(program_).size(), 1u);

  // The genuine installer: "重试" installs it, N ends and the installer starts N+1.
  write_file(serve_ / next_run, genuine);
  press_primary(window);
  ASSERT_TRUE(wait_for_log("sent " + next_run, 2, 120s)) << server_log();
  // What the server says next is for N+1: a manifest that names an older version, while the
  // check claims a newer one.
  {
    std::string manifest = read_file(home_ / "next" / "latest.json");
    std::size_t at = manifest.find("\"version\": \"" NUVEL_NEXT_VERSION "\"");
    ASSERT_NE(at, std::string::npos) << manifest;
    manifest.replace(at, std::string("\"version\": \"" NUVEL_NEXT_VERSION "\"").size(),
                     "\"version\": \"0.1.0\"");
    write_file(serve_ / "check.json", "{\"version\": \"9.9.9\"}");
    write_file(serve_ / "latest.json", manifest);
  }
  EXPECT_TRUE(wait_until([&] { return !pet_->running(); }, 60s)) << "version N did not exit";
  EXPECT_TRUE(wait_until(
      [&] { return read_file(program_) == next_exe && running_from(program_).size() == 1; }, 120s))
      << "the installer did not put N+1 in place and start it";
  // The new program reports its version to the update check.
  EXPECT_TRUE(
      wait_for_log("GET /api/check?platform=linux-x86_64&version=" NUVEL_NEXT_VERSION, 1, 240s))
      << server_log();

  // N+1 is offered "9.9.9", but the manifest names 0.1.0: refused at the check, nothing fetched.
  window = wait_for_update_window(60s);
  ASSERT_FALSE(window.empty());
  const std::size_t manifests = count(server_log(), "GET /latest.json");
  press_primary(window);
  EXPECT_TRUE(wait_for_log("GET /latest.json", manifests + 1, 30s)) << server_log();
  std::this_thread::sleep_for(3s);
  screenshot(window, "refused-older");
  EXPECT_EQ(count(server_log(), "sending " + next_run), 2u);
  EXPECT_EQ(read_file(program_), next_exe);
  EXPECT_EQ(running_from(program_).size(), 1u);
}

// "稍后" puts the offer off until the next check (the one at the next start); "跳过此版本" drops
// that version from the checks that follow.
TEST_F(UpdateRoadTest, LaterOffersTheVersionAgainAtTheNextCheckAndSkipDropsIt) {
  make_release(NUVEL_NEXT_EXE, NUVEL_NEXT_VERSION, home_ / "next");
  write_file(serve_ / "latest.json", read_file(home_ / "next" / "latest.json"));
  start_server();
  const std::string check = "GET /api/check?platform=linux-x86_64&version=" NUVEL_CURRENT_VERSION;
  auto hidden = [] { return !visible_window(kUpdateTitle).has_value(); };

  pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVEL_CURRENT_EXE},
                                        artifact("later").string());
  std::string window = wait_for_update_window(240s);
  ASSERT_FALSE(window.empty());
  screenshot(window, "offer-later");
  press_later(window);
  EXPECT_TRUE(wait_until(hidden, 10s)) << "稍后 left the update window up";
  EXPECT_TRUE(pet_->running());

  // The next check offers it again.
  pet_.reset();
  pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVEL_CURRENT_EXE},
                                        artifact("skip").string());
  window = wait_for_update_window(240s);
  ASSERT_FALSE(window.empty()) << "the version put off was not offered again";
  EXPECT_EQ(count(server_log(), check), 2u);
  press_skip(window);
  EXPECT_TRUE(wait_until(hidden, 10s)) << "跳过此版本 left the update window up";
  EXPECT_TRUE(pet_->running());
  std::this_thread::sleep_for(2s);

  // The next check asks again and hears of that version, but it is not offered.
  pet_.reset();
  pet_ = std::make_unique<ChildProcess>(std::vector<std::string>{NUVEL_CURRENT_EXE},
                                        artifact("skipped").string());
  ASSERT_TRUE(wait_for_log(check, 3, 240s)) << server_log();
  EXPECT_FALSE(wait_until([] { return visible_window(kUpdateTitle).has_value(); }, 10s))
      << "the skipped version was offered again";
  EXPECT_TRUE(pet_->running());
}

}  // namespace
}  // namespace nuvel::testing
