// Show to painted for the auxiliary windows (settings, records, update): the time from the
// program's bring-up of a hidden window (restore, show, focus, its "-open" event, as the tray and
// the page commands do it) to the moment the screen shows at least half of what the window
// settles to. Each window twice in one run of the assembled program: with its page loaded since
// start, and again once the pages' web process has been given back after they were all hidden
// (the program's delay is cut to 3 s here) and the pages loaded again in a new one. On a private
// Xvfb with openbox and xcompmgr, a fresh profile per run; min / median of the runs and the
// ratio of the medians, against the goal of 400 ms.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/setup.h"
#include "page_watch.h"
#include "screen_watch.h"
#include "shared/bring_up.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using nuvel::bench::PageWatch;
using nuvel::bench::ScreenWatch;

constexpr int kRuns = 3;
constexpr auto kReleaseAfter = 3s;
constexpr auto kWatchFor = 2500ms;
// After the process was given back: the pages load again in the new one meanwhile, as they do
// long before a user opens the window again.
constexpr auto kPagesLoad = 3s;
constexpr double kGoalMs = 400;

struct Shown {
  const char* label;
  const char* event;
  const char* payload;
};

constexpr std::array<Shown, 3> kWindows = {{
    {"settings", "settings-open", R"({"target":"main"})"},
    {"records", "records-open", "null"},
    {"update", "update-open",
     R"({"current":"0.2.0","latest":"0.2.1","mandatory":false,"notes":"- 修复若干问题"})"},
}};

// ---- child side -------------------------------------------------------------------------------

nuvel::fw::App* program = nullptr;

void pump_for(Clock::duration length) {
  auto until = Clock::now() + length;
  while (Clock::now() < until) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(2ms);
  }
}

std::set<std::string> web_processes() {
  std::set<std::string> found;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid;
    std::string name;
    std::string state;
    std::string ppid;
    if (stat >> pid >> name >> state >> ppid && ppid == parent &&
        name.starts_with("(WebKitWebProces")) {
      found.insert(pid);
    }
  }
  return found;
}

// Seconds from the bring-up to the window painted; -1 when the screen never showed it.
double show_once(const Shown& shown) {
  nuvel::fw::App& app = *program;
  auto window = app.find_window(shown.label);
  if (!window) return -1;
  ScreenWatch screen(true);
  auto start = Clock::now();
  nuvel::bring_up(app, *window);
  (void)app.emit_to_window(shown.label, shown.event, nuvel::fw::JsonText{shown.payload});
  pump_for(kWatchFor);
  screen.stop();
  double seconds = screen.mostly_like_last_since(start).value_or(-1);
  (void)window->hide();
  pump_for(800ms);
  return seconds;
}

// Until one of the processes there were has ended (the auxiliary pages' old one, their pages now
// in a new one) and the pages have had time to load there, or a patience of 30 s.
bool wait_for_release(const std::set<std::string>& before) {
  auto until = Clock::now() + 30s;
  while (Clock::now() < until) {
    if (!std::ranges::includes(web_processes(), before)) {
      pump_for(kPagesLoad);
      return true;
    }
    pump_for(100ms);
  }
  return false;
}

void measure_and_exit() {
  std::map<std::string, double> loaded;
  for (const Shown& shown : kWindows) loaded[shown.label] = show_once(shown);
  for (const Shown& shown : kWindows) {
    bool released = wait_for_release(web_processes());
    double again = released ? show_once(shown) : -1;
    std::printf("@bench %s %.4f %.4f\n", shown.label, loaded[shown.label], again);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

int child() {
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend({.app_name = "nuvel-bench"}),
      [] {
        nuvel::fw::AppContext context =
            nuvel::build_app_context(nuvel::fw::AssetBundle::embedded());
        for (nuvel::fw::WindowSpec& window : context.windows) {
          if (window.release_hidden_after) window.release_hidden_after = kReleaseAfter;
        }
        return context;
      },
      &nuvel::setup_app);
  if (!app) {
    std::fprintf(stderr, "[bench] %s\n", app.error().c_str());
    std::_Exit(1);
  }
  program = app->get();
  static PageWatch watch({.ready_script = "document.body?.classList.contains('pet-ready') === true",
                          .on_settled = [] { measure_and_exit(); }});
  watch.watch_program();
  g_timeout_add_seconds(
      300,
      [](gpointer) -> gboolean {
        std::_Exit(1);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  auto code = nuvel::fw::run_app(**app);
  std::_Exit(code ? *code : 1);
}

// ---- parent side ------------------------------------------------------------------------------

using Figures = std::map<std::string, std::pair<double, double>>;  // label: loaded, given back

Figures measure(const char* self, const std::string& home) {
  nuvel::bench::ChildRun child(self, "--child", home);
  Figures figures;
  while (std::optional<std::string> line = child.next_line()) {
    char label[32];
    double loaded = -1;
    double again = -1;
    if (std::sscanf(line->c_str(), "@bench %31s %lf %lf", label, &loaded, &again) == 3) {
      figures[label] = {loaded, again};
    }
  }
  return figures;
}

std::pair<double, double> min_median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {-1, -1};
  return {values.front(), values[values.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return child();

  std::string root = "/tmp/nuvel-bench-show-" + std::to_string(getpid());
  std::filesystem::create_directories(root + "/runtime");
  std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  nuvel::testing::XSession x({.window_manager = true, .compositor = true});
  std::vector<Figures> runs;
  for (int run = 0; run < kRuns; ++run) {
    runs.push_back(measure(argv[0], root + "/home"));
    for (const auto& [label, figures] : runs.back()) {
      std::fprintf(stderr, "[bench] run %d, %s: %.0f ms loaded, %.0f ms given back\n", run + 1,
                   label.c_str(), figures.first * 1000, figures.second * 1000);
    }
  }
  std::printf("show to painted, %d runs (min / median; goal under %.0f ms)\n", kRuns, kGoalMs);
  std::printf("| window | page loaded since start | after its process was given back | ratio |\n");
  for (const Shown& shown : kWindows) {
    std::vector<double> loaded;
    std::vector<double> again;
    for (Figures& figures : runs) {
      auto found = figures.find(shown.label);
      if (found == figures.end()) continue;
      loaded.push_back(found->second.first * 1000);
      again.push_back(found->second.second * 1000);
    }
    auto [loaded_min, loaded_median] = min_median(loaded);
    auto [again_min, again_median] = min_median(again);
    std::printf("| %s | %.0f / %.0f ms | %.0f / %.0f ms | %.2f |\n", shown.label, loaded_min,
                loaded_median, again_min, again_median,
                loaded_median > 0 ? again_median / loaded_median : -1);
  }
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  return 0;
}
