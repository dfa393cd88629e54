// Start-up cost of the assembled program on the GTK backend: time from process start to the pet
// page's first frame of the character, and resident memory of the whole process tree
// (the program and its WebKit processes) once all five pages have loaded. Runs once with all
// views in one web process and once with a process per view, on a private Xvfb with openbox and
// xcompmgr.
#include <dirent.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/setup.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident kB of `root` and all its descendants.
long tree_rss_kb(pid_t root) {
  std::map<pid_t, pid_t> parent;
  std::map<pid_t, long> rss;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::string(entry->d_name) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("PPid:")) parent[pid] = std::stoi(line.substr(5));
      if (line.starts_with("VmRSS:")) rss[pid] = std::stol(line.substr(6));
    }
  }
  closedir(proc);
  long total = 0;
  for (const auto& [pid, kb] : rss) {
    for (pid_t at = pid; at > 1; at = parent.count(at) ? parent[at] : 0) {
      if (at == root) {
        total += kb;
        break;
      }
    }
  }
  return total;
}

struct Watch {
  bool first_frame = false;
  std::vector<WebKitWebView*> views;
  WebKitWebView* pet_view = nullptr;
  Clock::time_point started = Clock::now();
  std::optional<Clock::time_point> all_loaded;
};

// The five views exist once the loop has created the windows.
void find_views(Watch& watch) {
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
    watch.views.push_back(WEBKIT_WEB_VIEW(child));
    const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
    if (title != nullptr && std::strcmp(title, "Nuvel Pet") == 0) {
      watch.pet_view = WEBKIT_WEB_VIEW(child);
    }
  }
  g_list_free(toplevels);
  if (watch.views.size() < 5 || watch.pet_view == nullptr) watch.views.clear();
}

bool all_loaded(const Watch& watch) {
  for (WebKitWebView* view : watch.views) {
    if (webkit_web_view_is_loading(view) || webkit_web_view_get_uri(view) == nullptr) return false;
  }
  return true;
}

// The pet page marks its body "pet-ready" once its first frame of the character is on screen.
void on_pet_ready_answer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value == nullptr) return;
  bool ready = jsc_value_to_boolean(value);
  g_object_unref(value);
  if (ready && !watch->first_frame) {
    watch->first_frame = true;
    std::printf("first-frame\n");
    std::fflush(stdout);
  }
}

// Every 10 ms: find the views, ask the pet page whether it shows the character, and read the
// memory once every page has loaded and the pet has drawn, after a short settling.
gboolean poll(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (watch.views.empty()) find_views(watch);
  if (watch.pet_view != nullptr && !watch.first_frame) {
    const char* script = "document.body?.classList.contains('pet-ready') === true";
    webkit_web_view_evaluate_javascript(watch.pet_view, script, -1, nullptr, nullptr, nullptr,
                                        on_pet_ready_answer, &watch);
  }
  if (!watch.all_loaded && watch.first_frame && !watch.views.empty() && all_loaded(watch)) {
    watch.all_loaded = Clock::now();
  }
  bool settled = watch.all_loaded && Clock::now() - *watch.all_loaded > std::chrono::seconds(3);
  if (settled || Clock::now() - watch.started > std::chrono::seconds(120)) {
    std::printf("rss %ld\n", tree_rss_kb(getpid()));
    std::fflush(stdout);
    std::_Exit(settled ? 0 : 1);
  }
  return G_SOURCE_CONTINUE;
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
  Watch watch;
  g_timeout_add(10, poll, &watch);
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
