// Show to painted for the windows that start hidden (chat, settings, records, update): the time
// from the program's bring-up of a hidden window (as show_chat does it for the chat; restore,
// show, focus and its "-open" event for the others, as the tray and the page commands do it) to
// the moment the screen shows at least half of what the window settles to. Each window three
// times (the chat four) in one run of the assembled program: its first show (its page, and its web
// process unless a window of its group came before, come then), shown again at once with its page
// loaded, and once more after its web process was given back (30 s after the last window of its
// group was hidden), when the page loads again in a new one. The chat, whose opener asks for its
// page as the pointer comes to it, once more after its process was given back again, its page asked
// for 0.3 s before the show (a quick hand's time from the pointer on the opener to the click). On a
// private
// Xvfb with openbox and xcompmgr, a fresh profile per run; min / median of the runs, against the
// goal of 400 ms. Runs alternate with the layout before pages came with their windows: every page
// loaded at start, the chat's in the pet's web process, none given back (two shows each).
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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

#include "chat_window/chat_placement.h"
#include "chat_window/chat_runtime.h"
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
constexpr auto kWatchFor = 2500ms;
constexpr double kGoalMs = 400;

struct Shown {
  const char* label;
  const char* event;  // none: the chat, shown and hidden as its commands do it
  const char* payload;
  bool asked_ahead = false;  // a page of the program asks for the window's page ahead of a show
};

constexpr std::array<Shown, 4> kWindows = {{
    {"chat", nullptr, nullptr, true},
    {"settings", "settings-open", R"({"target":"main"})"},
    {"records", "records-open", "null"},
    {"update", "update-open",
     R"({"current":"0.2.0","latest":"0.2.1","mandatory":false,"notes":"- 修复若干问题"})"},
}};

// The shows of each window, in the order they come; the last only where the page is asked for
// ahead.
constexpr std::array<const char*, 4> kShows = {
    "first show", "shown again", "after its process was given back",
    "after its process was given back, its page asked for 0.3 s before"};
constexpr auto kAskedAheadBy = 300ms;

// ---- child side -------------------------------------------------------------------------------

nuvel::fw::App* program = nullptr;
bool released_after_use = true;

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

void bring_up(nuvel::fw::App& app, const nuvel::fw::Window& window, const Shown& shown) {
  if (shown.event == nullptr) {
    (void)window.unminimize();
    nuvel::position_chat_window(app, app.state<nuvel::LocalPetAnchorSlot>());
    (void)window.show();
    (void)window.set_focus();
    nuvel::publish_chat_state(app, app.state<nuvel::ChatRuntime>(), true);
    return;
  }
  nuvel::bring_up(app, window);
  (void)app.emit_to_window(shown.label, shown.event, nuvel::fw::JsonText{shown.payload});
}

// Seconds from the bring-up to the window painted; -1 when the screen never showed it. With
// `ahead`, the window's page is asked for that long before the bring-up.
double show_once(const Shown& shown, std::optional<Clock::duration> ahead = std::nullopt) {
  nuvel::fw::App& app = *program;
  auto window = app.find_window(shown.label);
  if (!window) return -1;
  if (ahead) {
    (void)window->load_page_ahead();
    pump_for(*ahead);
  }
  ScreenWatch screen(true);
  auto start = Clock::now();
  bring_up(app, *window, shown);
  pump_for(kWatchFor);
  screen.stop();
  double seconds = screen.mostly_like_last_since(start).value_or(-1);
  (void)window->hide();
  if (shown.event == nullptr) {
    nuvel::publish_chat_state(app, app.state<nuvel::ChatRuntime>(), false);
  }
  pump_for(800ms);
  return seconds;
}

// Until only the processes there were at start are left (the pet's), or a patience of a minute.
bool wait_for_release(const std::set<std::string>& at_start) {
  if (!released_after_use) return false;
  auto until = Clock::now() + 60s;
  while (Clock::now() < until) {
    if (web_processes() == at_start) return true;
    pump_for(100ms);
  }
  return false;
}

void measure_and_exit() {
  const std::set<std::string> at_start = web_processes();
  std::map<std::string, std::array<double, kShows.size()>> seconds;
  // Shown again at once, before the window's page can be given back.
  for (const Shown& shown : kWindows) {
    seconds[shown.label][0] = show_once(shown);
    seconds[shown.label][1] = show_once(shown);
  }
  // A fresh profile leaves the chat on its connect screen, where its page keeps its process; let
  // go here, it comes back as after use.
  if (auto chat = program->find_window("chat")) (void)chat->keep_page(false);
  bool released = wait_for_release(at_start);
  for (const Shown& shown : kWindows) {
    seconds[shown.label][2] = released ? show_once(shown) : -1;
  }
  if (auto chat = program->find_window("chat")) (void)chat->keep_page(false);
  released = released && wait_for_release(at_start);
  for (const Shown& shown : kWindows) {
    seconds[shown.label][3] = !shown.asked_ahead ? std::nan("")
                              : released         ? show_once(shown, kAskedAheadBy)
                                                 : -1;
  }
  for (const Shown& shown : kWindows) {
    const auto& of = seconds[shown.label];
    std::printf("@bench %s %.4f %.4f %.4f %.4f\n", shown.label, of[0], of[1], of[2], of[3]);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

// The program as built, or (`loaded_at_start`) laid out as before pages came with their windows.
nuvel::fw::AppContext context_to_measure(bool loaded_at_start) {
  nuvel::fw::AppContext context = nuvel::build_app_context(nuvel::fw::AssetBundle::embedded());
  for (nuvel::fw::WindowSpec& window : context.windows) {
    if (!loaded_at_start) continue;
    window.defer_page = false;
    window.release_hidden_after.reset();
    if (window.label == "chat") window.web_process = "pet";
  }
  return context;
}

int child(bool loaded_at_start) {
  released_after_use = !loaded_at_start;
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend({.app_name = "nuvel-bench"}),
      [=] { return context_to_measure(loaded_at_start); }, &nuvel::setup_app);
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

using Figures = std::map<std::string, std::array<double, kShows.size()>>;  // label: seconds

Figures measure(const char* self, const char* flag, const std::string& home) {
  nuvel::bench::ChildRun child(self, flag, home);
  Figures figures;
  while (std::optional<std::string> line = child.next_line()) {
    char label[32];
    std::array<double, kShows.size()> seconds{};
    if (std::sscanf(line->c_str(), "@bench %31s %lf %lf %lf %lf", label, &seconds[0], &seconds[1],
                    &seconds[2], &seconds[3]) == 5) {
      figures[label] = seconds;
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

// One line a figure: name, min, median, unit (tab-separated); a show the screen never showed
// counts -1.
void print_figures(const std::vector<Figures>& runs, const char* layout, std::size_t shows) {
  for (const Shown& shown : kWindows) {
    for (std::size_t show = 0; show < shows; ++show) {
      std::vector<double> ms;
      for (const Figures& figures : runs) {
        auto found = figures.find(shown.label);
        if (found != figures.end() && !std::isnan(found->second[show])) {
          ms.push_back(found->second[show] * 1000);
        }
      }
      // A show this window does not have.
      if (ms.empty() && show == kShows.size() - 1) continue;
      auto [min, median] = min_median(ms);
      std::printf("show to painted%s, %s, %s\t%.0f\t%.0f\tms\n", layout, shown.label, kShows[show],
                  min, median);
    }
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return child(false);
  if (argc == 2 && std::strcmp(argv[1], "--child-loaded") == 0) return child(true);

  std::string root = "/tmp/nuvel-bench-show-" + std::to_string(getpid());
  std::filesystem::create_directories(root + "/runtime");
  std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  nuvel::testing::XSession x({.window_manager = true, .compositor = true});
  std::vector<Figures> runs;
  std::vector<Figures> before;
  auto log = [](int run, const char* layout, const Figures& figures, std::size_t shows) {
    for (const auto& [label, seconds] : figures) {
      std::fprintf(stderr, "[bench] run %d%s, %s:", run, layout, label.c_str());
      for (std::size_t show = 0; show < shows; ++show) {
        if (std::isnan(seconds[show])) continue;
        std::fprintf(stderr, " %s %.0f ms;", kShows[show], seconds[show] * 1000);
      }
      std::fprintf(stderr, "\n");
    }
  };
  for (int run = 0; run < kRuns; ++run) {
    runs.push_back(measure(argv[0], "--child", root + "/home"));
    log(run + 1, "", runs.back(), kShows.size());
    before.push_back(measure(argv[0], "--child-loaded", root + "/home"));
    log(run + 1, " (pages loaded at start)", before.back(), 2);
  }
  std::printf("# show to painted, %d runs each, goal under %.0f ms\n", kRuns, kGoalMs);
  print_figures(runs, "", kShows.size());
  print_figures(before, " (pages loaded at start)", 2);
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  return 0;
}
