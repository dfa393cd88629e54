// Start-up cost of the assembled program on the GTK backend: time from process start to the pet
// page's first frame of the character, and memory of the whole process tree (the program and its
// WebKit processes: PSS from smaps_rollup, and the sum of RSS) once the pages that load at start
// have loaded. Three ways, alternating, three runs each on a private Xvfb with openbox and
// xcompmgr: as the program ships (the hidden windows' pages come with their first show), all
// pages loaded at start, and one web process per view. Figures are min / median.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_run.h"
#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/setup.h"
#include "page_watch.h"
#include "process_tree.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using nuvel::bench::PageWatch;
using nuvel::bench::tree_rollup_kb;

constexpr int kRuns = 3;

struct Way {
  const char* name;
  const char* flag;
  bool share_web_process;
  bool pages_at_start;
};

constexpr std::array<Way, 3> kWays = {{
    {"as shipped (pages at their window's first show)", "--child-shipped", true, false},
    {"all pages at start", "--child-at-start", true, true},
    {"one web process per view", "--child-separate", false, false},
}};

void report_memory_and_exit(int code) {
  std::printf("memory %ld %ld\n", tree_rollup_kb(getpid(), "Pss"), tree_rollup_kb(getpid(), "Rss"));
  std::fflush(stdout);
  std::_Exit(code);
}

// One measured run of the assembled program: prints "first-frame" when the pet page shows the
// character, then "memory <PSS kB> <RSS kB>".
int child(const Way& way) {
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend(
          {.app_name = "nuvel-bench", .share_web_process = way.share_web_process}),
      [&way] {
        nuvel::fw::AppContext context =
            nuvel::build_app_context(nuvel::fw::AssetBundle::embedded());
        if (way.pages_at_start) {
          for (nuvel::fw::WindowSpec& window : context.windows) window.defer_page = false;
        }
        return context;
      },
      &nuvel::setup_app);
  if (!app) {
    std::fprintf(stderr, "[bench] %s\n", app.error().c_str());
    std::_Exit(1);
  }
  // The pet page marks its body "pet-ready" once its first frame of the character is on screen.
  static PageWatch watch({.ready_script = "document.body?.classList.contains('pet-ready') === true",
                          .on_first_frame =
                              [] {
                                std::printf("first-frame\n");
                                std::fflush(stdout);
                              },
                          .on_settled = [] { report_memory_and_exit(0); }});
  watch.watch_program();
  g_timeout_add_seconds(
      120,
      [](gpointer) -> gboolean {
        report_memory_and_exit(1);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  auto code = nuvel::fw::run_app(**app);
  std::_Exit(code ? *code : 1);
}

struct Figures {
  double first_frame_s = -1;
  double pss_mb = -1;
  double rss_mb = -1;
};

// A fresh profile each run: no stored scale or position carries over.
Figures measure(const char* self, const Way& way, const std::string& home) {
  auto start = Clock::now();
  nuvel::bench::ChildRun child(self, way.flag, home);
  Figures figures;
  while (std::optional<std::string> text = child.next_line()) {
    if (text->starts_with("first-frame")) {
      figures.first_frame_s = std::chrono::duration<double>(Clock::now() - start).count();
    } else if (text->starts_with("memory ")) {
      long pss = 0;
      long rss = 0;
      if (std::sscanf(text->c_str(), "memory %ld %ld", &pss, &rss) == 2) {
        figures.pss_mb = pss / 1024.0;
        figures.rss_mb = rss / 1024.0;
      }
    }
  }
  return figures;
}

std::string spread(std::vector<double> values, const char* format) {
  std::sort(values.begin(), values.end());
  char text[64];
  std::snprintf(text, sizeof text, format, values.front(), values[values.size() / 2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Way& way : kWays) {
    if (argc == 2 && std::strcmp(argv[1], way.flag) == 0) return child(way);
  }

  std::string root = "/tmp/nuvel-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(root + "/runtime");
  std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  nuvel::testing::XSession x({.window_manager = true, .compositor = true});
  std::vector<std::vector<Figures>> runs(kWays.size());
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t way = 0; way < kWays.size(); ++way) {
      runs[way].push_back(measure(argv[0], kWays[way], root + "/home"));
      const Figures& got = runs[way].back();
      std::fprintf(stderr, "[bench] run %d, %s: %.2f s, PSS %.0f MB, RSS %.0f MB\n", run + 1,
                   kWays[way].name, got.first_frame_s, got.pss_mb, got.rss_mb);
    }
  }
  std::printf("start-up, %d runs each (min / median)\n", kRuns);
  std::printf("| %-42s | %-21s | %-21s | %-21s |\n", "", "start to first frame", "PSS, five pages",
              "RSS sum, five pages");
  for (std::size_t way = 0; way < kWays.size(); ++way) {
    auto column = [&](double Figures::*field) {
      std::vector<double> values;
      for (const Figures& figures : runs[way]) values.push_back(figures.*field);
      return values;
    };
    std::printf("| %-42s | %-21s | %-21s | %-21s |\n", kWays[way].name,
                spread(column(&Figures::first_frame_s), "%.2f / %.2f s").c_str(),
                spread(column(&Figures::pss_mb), "%.0f / %.0f MB").c_str(),
                spread(column(&Figures::rss_mb), "%.0f / %.0f MB").c_str());
  }
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  return 0;
}
