// Start-up cost of the assembled program on the GTK backend: time from process start to the pet
// page's first frame of the character, and resident memory of the whole process tree
// (the program and its WebKit processes) once all five pages have loaded. Runs once with all
// views in one web process and once with a process per view, on a private Xvfb with openbox and
// xcompmgr.
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

void report_rss_and_exit(int code) {
  std::printf("rss %ld\n", tree_rollup_kb(getpid(), "Rss"));
  std::fflush(stdout);
  std::_Exit(code);
}

// One measured run of the assembled program: prints "first-frame" when the pet page shows the
// character, then "rss <kB>".
int child(bool share) {
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend({.app_name = "nuvel-bench", .share_web_process = share}),
      [] { return nuvel::build_app_context(nuvel::fw::AssetBundle::embedded()); },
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
                          .on_settled = [] { report_rss_and_exit(0); }});
  watch.watch_program();
  g_timeout_add_seconds(
      120,
      [](gpointer) -> gboolean {
        report_rss_and_exit(1);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  auto code = nuvel::fw::run_app(**app);
  std::_Exit(code ? *code : 1);
}

struct Figures {
  double first_frame_ms = -1;
  long rss_kb = -1;
};

Figures measure(const char* self, bool share) {
  int out[2];
  if (pipe(out) != 0) return {};
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    execl(self, self, share ? "--child-shared" : "--child-separate", nullptr);
    _exit(127);
  }
  close(out[1]);
  Figures figures;
  FILE* lines = fdopen(out[0], "r");
  char line[256];
  while (std::fgets(line, sizeof line, lines) != nullptr) {
    std::string text(line);
    if (text.starts_with("first-frame")) {
      figures.first_frame_ms =
          std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    } else if (text.starts_with("rss ")) {
      figures.rss_kb = std::stol(text.substr(4));
    }
  }
  fclose(lines);
  int status = 0;
  waitpid(pid, &status, 0);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child-shared") == 0) return child(true);
  if (argc == 2 && std::strcmp(argv[1], "--child-separate") == 0) return child(false);

  std::string home = "/tmp/nuvel-bench-" + std::to_string(getpid());
  std::filesystem::create_directories(home + "/runtime");
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  nuvel::testing::XSession x({.window_manager = true, .compositor = true});
  for (bool share : {true, false}) {
    Figures figures = measure(argv[0], share);
    std::printf("%-28s start to first pet frame %7.0f ms   process tree RSS %6.0f MB\n",
                share ? "shared web process:" : "one web process per view:", figures.first_frame_ms,
                figures.rss_kb / 1024.0);
  }
  std::filesystem::remove_all(home);
  return 0;
}
