// Start-up cost of the GTK backend with the real configuration and web application: time from
// process start to the pet page's first frame, and resident memory of the whole process tree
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
#include "main/app_config.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietHost : public nuvel::fw::BackendHost {
 public:
  void on_page_message(const nuvel::fw::PageSender&, const std::string&) override {}
  void on_window_event(const std::string&, nuvel::fw::WindowEvent&) override {}
  void on_tray_item(const std::string&) override {}
};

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
  int loaded = 0;
  bool first_frame = false;
  WebKitWebView* pet_view = nullptr;
  Clock::time_point started;
  std::optional<Clock::time_point> all_loaded;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (event != WEBKIT_LOAD_FINISHED) return;
  ++watch->loaded;
  if (view == watch->pet_view) gtk_widget_queue_draw(GTK_WIDGET(view));
}

gboolean on_pet_draw(GtkWidget* view, cairo_t*, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  const gchar* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(view));
  if (!watch->first_frame && !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(view)) && uri != nullptr) {
    watch->first_frame = true;
    std::printf("first-frame\n");
    std::fflush(stdout);
  }
  return FALSE;
}

// One measured run: prints "first-frame" when the pet page has drawn, then "rss <kB>".
int child(bool share) {
  auto backend =
      nuvel::fw::gtk::make_backend({.app_name = "nuvel-bench", .share_web_process = share});
  QuietHost host;
  backend->set_host(&host);
  nuvel::fw::AppContext context = nuvel::build_app_context(nuvel::fw::AssetBundle::embedded());
  std::vector<std::unique_ptr<nuvel::fw::WindowBackend>> windows;
  Watch watch;
  return backend->run([&] {
    for (const auto& config : context.windows) {
      auto window = backend->create_window(config, context);
      if (!window) {
        std::fprintf(stderr, "[bench] window %s failed: %s\n", config.label.c_str(),
                     window.error().c_str());
        std::exit(1);
      }
      windows.push_back(std::move(*window));
    }
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
      if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
      if (std::strcmp(gtk_window_get_title(GTK_WINDOW(item->data)), "Nuvel Pet") == 0) {
        watch.pet_view = WEBKIT_WEB_VIEW(child);
        g_signal_connect_after(child, "draw", G_CALLBACK(on_pet_draw), &watch);
      }
      g_signal_connect(child, "load-changed", G_CALLBACK(on_load_changed), &watch);
    }
    g_list_free(toplevels);
    watch.started = Clock::now();
    // Memory is read once every page has loaded and the pet has drawn, after a short settling.
    g_timeout_add(
        100,
        [](gpointer data) -> gboolean {
          Watch& watched = *static_cast<Watch*>(data);
          if (!watched.all_loaded && watched.loaded >= 5 && watched.first_frame) {
            watched.all_loaded = Clock::now();
          }
          bool settled =
              watched.all_loaded && Clock::now() - *watched.all_loaded > std::chrono::seconds(3);
          if (settled || Clock::now() - watched.started > std::chrono::seconds(120)) {
            std::printf("rss %ld\n", tree_rss_kb(getpid()));
            std::fflush(stdout);
            std::_Exit(settled ? 0 : 1);
          }
          return G_SOURCE_CONTINUE;
        },
        &watch);
  });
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
