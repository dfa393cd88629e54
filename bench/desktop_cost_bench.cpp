// What the pet costs on the desktop, as ratios against a bare WebKitGTK page measured in the same
// run: idle CPU of the whole process tree at the 30 fps cap and at the battery saver's 15 fps,
// start to the first drawn frame (as the page reports it, and as the screen shows it), and PSS of
// the tree once the pages that load at start have (the bare page's five, her one); and the
// program's CPU while the X screen saver runs (its first 5 s, then 10 s more) and after it ended,
// against its own idle CPU. The bare page is one transparent, undecorated, always-on-top window
// drawing one textured WebGL2 quad at the same cap, with four hidden views in its web process. Runs
// alternate between the two on a private Xvfb with openbox and xcompmgr; each figure is given as
// min and median of the runs.
// `--screenshots <folder>` instead captures the character at each size, for compare_shots.sh;
// `--versus <program> <program>...` compares the idle CPU of built programs, a lever's A/B;
// `--blinks` watches each size step on the screen for frames in which she vanished or jumped.
// Before the mode, `--screen WxH` sizes the private screen and `--xft-dpi N` sets its Xft.dpi
// resource, as a HiDPI desktop does (with GDK_SCALE in the environment).
#include <dirent.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/bundle.h"
#include "framework/gtk/gtk_backend.h"
#include "main/app_assembly.h"
#include "main/app_config.h"
#include "main/setup.h"
#include "page_watch.h"
#include "presence_watch.h"
#include "process_tree.h"
#include "screen_watch.h"
#include "x_session.h"

namespace {

using Clock = std::chrono::steady_clock;
using nuvel::bench::PageWatch;
using nuvel::bench::process_tree;
using nuvel::bench::tree_rollup_kb;
using namespace std::chrono_literals;

constexpr int kRuns = 3;
constexpr auto kSettle = 3s;
constexpr auto kCpuWindow = 5s;
// Once the screen saver is on, what the pages leave behind as they stop (a garbage collection of
// her last frames' objects, a second or two later) falls in the first window; the second is how
// it stays.
constexpr auto kUnseenFirst = 5s;
constexpr auto kUnseenWindow = 10s;
// The pet window's size at the default scale.
constexpr int kBareWidth = 550;
constexpr int kBareHeight = 800;

// ---- child side -------------------------------------------------------------------------------

void say(const char* line) {
  std::printf("@bench %s\n", line);
  std::fflush(stdout);
}

// Screenshots hold the character still in its default pose, every parameter at its default: the
// character's own update, which the frame loop calls each frame, is replaced.
constexpr const char* kStillPoseScript = R"js((() => {
  const pet = window.__pet.model;
  const core = pet.getModel();
  pet.update = () => {
    for (let i = 0; i < core.getParameterCount(); i++) core.setParameterValueByIndex(i, core.getParameterDefaultValue(i));
    core.update();
  };
})())js";
constexpr const char* kCycleSizeScript = "window.__pet.onShellAction({action: 'cycle-size'})";

// What the parent's commands act on.
struct Commands {
  PageWatch* watch = nullptr;
  const char* battery_script = nullptr;
};

// The parent writes "battery" on the child's standard input to switch to the 15 fps cap.
gboolean on_command(GIOChannel* channel, GIOCondition, gpointer data) {
  auto& commands = *static_cast<Commands*>(data);
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    std::_Exit(0);
  }
  WebKitWebView* drawn = commands.watch->drawn();
  if (std::strncmp(line, "battery", 7) == 0) {
    webkit_web_view_evaluate_javascript(drawn, commands.battery_script, -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    say("battery");
  }
  for (auto [word, script] : {std::pair{"still", kStillPoseScript}, {"cycle", kCycleSizeScript}}) {
    if (std::strncmp(line, word, std::strlen(word)) != 0) continue;
    webkit_web_view_evaluate_javascript(drawn, script, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    say(word);
  }
  g_free(line);
  return G_SOURCE_CONTINUE;
}

PageWatch::Hooks say_hooks(const char* ready_script) {
  return {.ready_script = ready_script,
          .settle = kSettle,
          .on_first_frame = [] { say("first-frame"); },
          .on_settled = [] { say("settled"); }};
}

void take_commands(Commands& commands) {
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, &commands);
}

// The assembled program, as nuvel-pet runs it.
int program_child() {
  auto app = nuvel::assemble_app(
      nuvel::fw::gtk::make_backend({.app_name = "nuvel-bench"}),
      [] { return nuvel::build_app_context(nuvel::fw::AssetBundle::embedded()); },
      &nuvel::setup_app);
  if (!app) {
    std::fprintf(stderr, "[bench] %s\n", app.error().c_str());
    std::_Exit(1);
  }
  static PageWatch watch(say_hooks("document.body?.classList.contains('pet-ready') === true"));
  static Commands commands{
      &watch, "window.__pet.applySettings({...window.__pet.settings, batterySaver: true})"};
  watch.watch_program();
  take_commands(commands);
  auto code = nuvel::fw::run_app(**app);
  std::_Exit(code ? *code : 1);
}

// One textured quad, drawn at the cap the way the pet's loop paces itself: every animation
// frame, skipping those that come before the interval is up.
constexpr const char* kBarePage = R"html(<!doctype html>
<html><head><style>html,body{margin:0;background:transparent;overflow:hidden}
canvas{position:absolute;left:164px;bottom:0;width:221px;height:321px}</style></head>
<body><canvas></canvas><script>
const canvas = document.querySelector('canvas');
canvas.width = 221; canvas.height = 321;
const gl = canvas.getContext('webgl2', { alpha: true, premultipliedAlpha: true, antialias: true, preserveDrawingBuffer: true });
const source = document.createElement('canvas');
source.width = source.height = 2048;
const paint = source.getContext('2d');
const shade = paint.createRadialGradient(1024, 1024, 64, 1024, 1024, 1024);
shade.addColorStop(0, 'rgba(240,180,200,1)');
shade.addColorStop(1, 'rgba(40,60,160,0)');
paint.fillStyle = shade;
paint.fillRect(0, 0, 2048, 2048);
const tex = gl.createTexture();
gl.bindTexture(gl.TEXTURE_2D, tex);
gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
gl.generateMipmap(gl.TEXTURE_2D);
const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, `#version 300 es
in vec2 p; uniform float t; out vec2 uv;
void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p * (0.9 + 0.05 * sin(t)), 0.0, 1.0); }`));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `#version 300 es
precision mediump float; in vec2 uv; uniform sampler2D s; out vec4 o;
void main() { o = texture(s, uv); }`));
gl.linkProgram(program);
gl.useProgram(program);
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
gl.enableVertexAttribArray(0);
gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
const t = gl.getUniformLocation(program, 't');
window.fpsCap = 30;
let last = performance.now();
let fence = null;
function frame(ts) {
  requestAnimationFrame(frame);
  const interval = 1000 / window.fpsCap;
  if (ts - last < interval - 1) return;
  last += interval;
  if (ts - last > 2 * interval) last = ts;
  gl.viewport(0, 0, canvas.width, canvas.height);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.uniform1f(t, ts / 1000);
  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  if (fence === null) { fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0); gl.flush(); }
  else if (!document.body.classList.contains('ready') && gl.getSyncParameter(fence, gl.SYNC_STATUS) === gl.SIGNALED) {
    requestAnimationFrame(() => document.body.classList.add('ready'));
  }
}
requestAnimationFrame(frame);
</script></body></html>)html";

constexpr const char* kHiddenPage = "<!doctype html><html><body><p>hidden</p></body></html>";

GtkWidget* bare_window(WebKitWebView* view, bool shown) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kBareWidth, kBareHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (!shown) return window;
  GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window));
  if (rgba != nullptr) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  gtk_widget_show_all(window);
  return window;
}

int bare_child() {
  gdk_set_allowed_backends("x11");
  gtk_init(nullptr, nullptr);
  static PageWatch watch(say_hooks("document.body?.classList.contains('ready') === true"));
  static Commands commands{&watch, "window.fpsCap = 15"};
  std::vector<WebKitWebView*> views;
  auto* first = WEBKIT_WEB_VIEW(webkit_web_view_new());
  bare_window(first, true);
  webkit_web_view_load_html(first, kBarePage, "about:blank");
  views.push_back(first);
  for (int i = 0; i < 4; ++i) {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(first));
    bare_window(view, false);
    webkit_web_view_load_html(view, kHiddenPage, "about:blank");
    views.push_back(view);
  }
  watch.watch(std::move(views), first);
  take_commands(commands);
  gtk_main();
  return 0;
}

// ---- parent side ------------------------------------------------------------------------------

// CPU time (user + system, all threads) used so far by each process of the tree.
std::map<pid_t, double> tree_cpu_seconds(pid_t root) {
  std::map<pid_t, double> used;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (pid_t pid : process_tree(root)) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat_file)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
      if (index == 14) utime = std::stod(field);
      if (index == 15) stime = std::stod(field);
    }
    used[pid] = (utime + stime) / tick;
  }
  return used;
}

// Share of one core used by the tree over `window`; processes started inside it count from 0.
double cpu_percent(pid_t root, std::chrono::seconds window) {
  auto before = tree_cpu_seconds(root);
  auto started = Clock::now();
  std::this_thread::sleep_for(window);
  auto after = tree_cpu_seconds(root);
  double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  double used = 0;
  for (const auto& [pid, seconds] : after) used += seconds - (before.count(pid) ? before[pid] : 0);
  return 100.0 * used / elapsed;
}

struct Figures {
  double cpu30 = -1;
  double cpu_unseen_first = -1;
  double cpu_unseen = -1;
  double cpu_seen_again = -1;
  double cpu15 = -1;
  double first_frame_s = -1;
  double on_screen_s = -1;
  double pss_mb = -1;
  double pss_anon_mb = -1;
};

class Child {
 public:
  // `program` with one optional argument; its standard output comes to wait_for.
  Child(const char* program, const char* argument, const std::string& home) {
    int out[2];
    int in[2];
    if (pipe(out) != 0 || pipe(in) != 0) std::abort();
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(out[1], 1);
      dup2(in[0], 0);
      close(out[0]);
      close(in[1]);
      // A fresh profile each run: no stored scale or position carries over.
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      execl(program, program, argument, nullptr);
      _exit(127);
    }
    close(out[1]);
    close(in[0]);
    lines_ = fdopen(out[0], "r");
    commands_ = in[1];
  }
  ~Child() {
    kill(-pid_, SIGTERM);
    std::this_thread::sleep_for(300ms);
    kill(-pid_, SIGKILL);
    fclose(lines_);
    close(commands_);
    waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }

  // Seconds from the start until the child says `word`; negative when it ended first.
  double wait_for(const char* word) {
    char line[4096];
    std::string wanted = std::string("@bench ") + word;
    while (std::fgets(line, sizeof line, lines_) != nullptr) {
      if (std::string(line).starts_with(wanted)) {
        return std::chrono::duration<double>(Clock::now() - started_).count();
      }
    }
    return -1;
  }

  void send(const char* command) {
    std::string line = std::string(command) + "\n";
    if (write(commands_, line.data(), line.size()) < 0) std::perror("[bench] write");
  }

 private:
  pid_t pid_ = -1;
  FILE* lines_ = nullptr;
  int commands_ = -1;
  Clock::time_point started_;
};

Figures measure(const char* self, const char* mode, const std::string& home) {
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // The page marks its first frame once the GPU has drawn it, which can be before the window
  // shows it (the pet page stays hidden while its window takes its first size); the screen tells
  // when most of what the settled window shows is there.
  nuvel::bench::ScreenWatch screen;
  Child child(self, mode, home);
  Figures figures;
  figures.first_frame_s = child.wait_for("first-frame");
  if (figures.first_frame_s < 0 || child.wait_for("settled") < 0) return figures;
  screen.stop();
  figures.on_screen_s = screen.mostly_shown_since(child.started()).value_or(-1);
  // Proportional set size: shared pages are split among the processes that map them, so
  // libraries mapped by both the UI and the web process count once.
  figures.pss_mb = tree_rollup_kb(child.pid(), "Pss") / 1024.0;
  // Other programs mapping the same libraries move the file-backed share, never this one.
  figures.pss_anon_mb = tree_rollup_kb(child.pid(), "Pss_Anon") / 1024.0;
  figures.cpu30 = cpu_percent(child.pid(), kCpuWindow);
  if (std::strcmp(mode, "--child-program") == 0) {
    // Nobody can see the screen: the pet should draw nothing and keep to herself.
    nuvel::testing::run_tool({"xset", "s", "activate"});
    figures.cpu_unseen_first = cpu_percent(child.pid(), kUnseenFirst);
    figures.cpu_unseen = cpu_percent(child.pid(), kUnseenWindow);
    nuvel::testing::run_tool({"xset", "s", "reset"});
    std::this_thread::sleep_for(1s);
    figures.cpu_seen_again = cpu_percent(child.pid(), kCpuWindow);
  }
  child.send("battery");
  child.wait_for("battery");
  std::this_thread::sleep_for(1s);
  figures.cpu15 = cpu_percent(child.pid(), kCpuWindow);
  return figures;
}

struct Spread {
  double min = 0;
  double median = 0;
};

Spread spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return {};
  return {values.front(), values[values.size() / 2]};
}

// A figure as `./dev bench` sums them up (figures.mjs reads the same fields).
struct Row {
  std::string figure;
  std::string unit;
  Spread ours;
  std::string against;
  Spread theirs;
  Spread ratio;
};

std::vector<Row> rows;

void print_row(const char* name, const char* unit, std::vector<double> ours,
               std::vector<double> bare) {
  Spread a = spread(std::move(ours));
  Spread b = spread(std::move(bare));
  Spread ratio{b.min > 0 ? a.min / b.min : 0, b.median > 0 ? a.median / b.median : 0};
  std::printf("| %-34s | %7.2f / %7.2f %-4s | %7.2f / %7.2f %-4s | %5.2f / %5.2f |\n", name, a.min,
              a.median, unit, b.min, b.median, unit, ratio.min, ratio.median);
  rows.push_back({name, unit, a, "the bare page", b, ratio});
}

// Into the folder NUVEL_BENCH_FIGURES names, when it does.
void write_rows(const char* bench) {
  const char* folder = std::getenv("NUVEL_BENCH_FIGURES");
  if (folder == nullptr || *folder == 0) return;
  std::filesystem::create_directories(folder);
  std::ofstream out(std::filesystem::path(folder) / (std::string(bench) + ".tsv"));
  char line[512];
  for (const Row& row : rows) {
    std::snprintf(line, sizeof line, "%s\t%s\t%.4f\t%.4f\t%s\t%.4f\t%.4f\t%.4f\t%.4f\n",
                  row.figure.c_str(), row.unit.c_str(), row.ours.min, row.ours.median,
                  row.against.c_str(), row.theirs.min, row.theirs.median, row.ratio.min,
                  row.ratio.median);
    out << line;
  }
}

// The whole screen over a known desktop colour (window-only captures lose the alpha), at the
// default size and after each of the three steps of size cycling, the character held still.
int screenshots(const char* self, const std::string& folder, const std::string& home) {
  std::filesystem::create_directories(folder);
  std::filesystem::remove_all(home);
  nuvel::testing::set_desktop_colour(40, 120, 90);
  Child child(self, "--child-program", home);
  if (child.wait_for("settled") < 0) return 1;
  child.send("still");
  child.wait_for("still");
  for (int shot = 0; shot < 4; ++shot) {
    if (shot > 0) {
      child.send("cycle");
      child.wait_for("cycle");
    }
    std::this_thread::sleep_for(3s);
    std::string file = folder + "/size-" + std::to_string(shot) + ".png";
    nuvel::testing::run_tool({"import", "-window", "root", file});
    std::printf("%s\n", file.c_str());
  }
  return 0;
}

// The middle of the values (the upper one of the two for an even count); 0 for none.
long median(std::vector<long> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each step of the tray's size cycle (two rounds), the character held still over a known desktop
// colour, watched on the screen every few milliseconds: for how long she showed less than half of
// what she shows before and after the step (blinked), and for how long her lowest row stood more
// than 6 px from where it is before and after (displaced: her feet stay put through a step).
int blinks(const char* self, const std::string& home) {
  std::filesystem::remove_all(home);
  nuvel::testing::set_desktop_colour(40, 120, 90);
  nuvel::bench::PresenceWatch watch(0x28785au);
  Child child(self, "--child-program", home);
  if (child.wait_for("settled") < 0) return 1;
  child.send("still");
  child.wait_for("still");
  std::this_thread::sleep_for(2s);
  std::printf(
      "size steps watched on the screen (the character's pixels, every 2nd of every 2nd row)\n");
  std::printf("| step | reads | shown before / after | least shown | blinked | displaced |\n");
  for (int step = 1; step <= 6; ++step) {
    const auto start = Clock::now();
    child.send("cycle");
    child.wait_for("cycle");
    std::this_thread::sleep_for(3s);
    const auto reads = watch.since(start - 400ms);
    std::vector<long> old_drawn, new_drawn;
    std::vector<long> old_bottom, new_bottom;
    const auto settled = reads.empty() ? start : reads.back().at - 500ms;
    for (const auto& read : reads) {
      if (read.at < start) {
        old_drawn.push_back(read.drawn);
        old_bottom.push_back(read.bottom);
      } else if (read.at >= settled) {
        new_drawn.push_back(read.drawn);
        new_bottom.push_back(read.bottom);
      }
    }
    const long before = median(old_drawn);
    const long after = median(new_drawn);
    const long least_allowed = std::min(before, after) / 2;
    const long bottom_before = median(old_bottom);
    const long bottom_after = median(new_bottom);
    long least = std::max(before, after);
    double blinked_ms = 0;
    double displaced_ms = 0;
    for (std::size_t i = 0; i + 1 < reads.size(); ++i) {
      const auto& read = reads[i];
      if (read.at < start) continue;
      const double lasted =
          std::chrono::duration<double, std::milli>(reads[i + 1].at - read.at).count();
      least = std::min(least, read.drawn);
      if (read.drawn < least_allowed) {
        blinked_ms += lasted;
      } else if (std::abs(read.bottom - bottom_before) > 6 &&
                 std::abs(read.bottom - bottom_after) > 6) {
        displaced_ms += lasted;
      }
    }
    std::printf("| %4d | %5zu | %9ld / %9ld | %9.0f %% | %5.0f ms | %7.0f ms |\n", step,
                reads.size(), before, after,
                100.0 * static_cast<double>(least) /
                    static_cast<double>(std::max(1L, std::min(before, after))),
                blinked_ms, displaced_ms);
    std::fflush(stdout);
  }
  return 0;
}

// Idle CPU at the default cap of each given program (built nuvel-pet executables), alternating,
// as min and median and as ratios to the first: the share of one lever is an A/B of the builds
// before and after it. Each program runs a fresh profile, is left 15 s to load every page and
// settle, then measured over 10 s. Its output is read and dropped.
int versus(const std::vector<const char*>& programs, const std::string& home) {
  constexpr auto kLoad = 15s;
  constexpr auto kWindow = 10s;
  std::vector<std::vector<double>> cpu(programs.size());
  for (int run = 0; run < kRuns; ++run) {
    for (size_t i = 0; i < programs.size(); ++i) {
      std::filesystem::remove_all(home);
      std::filesystem::create_directories(home);
      Child child(programs[i], nullptr, home);
      std::thread drain([&child] { child.wait_for("never"); });
      std::this_thread::sleep_for(kLoad);
      cpu[i].push_back(cpu_percent(child.pid(), kWindow));
      std::fprintf(stderr, "[bench] run %d: %s %.1f%%\n", run + 1, programs[i], cpu[i].back());
      kill(-child.pid(), SIGTERM);
      drain.join();
    }
  }
  Spread first = spread(cpu[0]);
  std::printf("idle CPU at the default cap, %d runs each (min / median), ratio to the first\n",
              kRuns);
  for (size_t i = 0; i < programs.size(); ++i) {
    Spread each = spread(cpu[i]);
    std::printf("| %-40s | %6.1f / %6.1f %% | %4.2f / %4.2f |\n", programs[i], each.min,
                each.median, first.min > 0 ? each.min / first.min : 0,
                first.median > 0 ? each.median / first.median : 0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child-program") == 0) return program_child();
  if (argc == 2 && std::strcmp(argv[1], "--child-bare") == 0) return bare_child();

  // The desktop's options come before the mode; the rest reads as if they were not there.
  std::string screen = "1280x800x24";
  std::string xft_dpi;
  std::vector<char*> rest{argv[0]};
  int at = 1;
  for (; at + 1 < argc; at += 2) {
    if (std::strcmp(argv[at], "--screen") == 0) {
      screen = std::string(argv[at + 1]) + "x24";
    } else if (std::strcmp(argv[at], "--xft-dpi") == 0) {
      xft_dpi = argv[at + 1];
    } else {
      break;
    }
  }
  rest.insert(rest.end(), argv + at, argv + argc);
  argc = static_cast<int>(rest.size());
  argv = rest.data();
  std::string root = "/tmp/nuvel-desktop-cost-" + std::to_string(getpid());
  std::filesystem::create_directories(root + "/runtime");
  std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  nuvel::testing::XSession x({.window_manager = true, .compositor = true, .screen = screen});
  if (!xft_dpi.empty()) {
    std::string resources = root + "/resources";
    std::ofstream(resources) << "Xft.dpi: " << xft_dpi << "\n";
    nuvel::testing::run_tool({"xrdb", "-nocpp", "-merge", resources});
  }
  if (argc == 3 && std::strcmp(argv[1], "--screenshots") == 0) {
    int code = screenshots(argv[0], argv[2], root + "/program");
    std::filesystem::remove_all(root);
    return code;
  }
  if (argc == 2 && std::strcmp(argv[1], "--blinks") == 0) {
    int code = blinks(argv[0], root + "/program");
    std::filesystem::remove_all(root);
    return code;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--versus") == 0) {
    int code = versus({argv + 2, argv + argc}, root + "/versus");
    std::filesystem::remove_all(root);
    return code;
  }

  std::vector<Figures> ours;
  std::vector<Figures> bare;
  for (int run = 0; run < kRuns; ++run) {
    bare.push_back(measure(argv[0], "--child-bare", root + "/bare"));
    ours.push_back(measure(argv[0], "--child-program", root + "/program"));
    std::fprintf(
        stderr,
        "[bench] run %d: program %.0f%% %.0f%% (unseen %.1f%% then %.2f%%, seen again %.0f%%) "
        "%.2fs %.2fs %.0fMB, bare %.0f%% %.0f%% %.2fs %.2fs %.0fMB\n",
        run + 1, ours.back().cpu30, ours.back().cpu15, ours.back().cpu_unseen_first,
        ours.back().cpu_unseen, ours.back().cpu_seen_again, ours.back().first_frame_s,
        ours.back().on_screen_s, ours.back().pss_mb, bare.back().cpu30, bare.back().cpu15,
        bare.back().first_frame_s, bare.back().on_screen_s, bare.back().pss_mb);
  }
  auto column = [](const std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> values;
    for (const Figures& figures : runs) values.push_back(figures.*field);
    return values;
  };
  std::printf("desktop cost, %d runs each (min / median)\n", kRuns);
  std::printf("| %-34s | %-25s | %-25s | %-13s |\n", "figure", "program", "bare page", "ratio");
  print_row("idle CPU at 30 fps, process tree", "%", column(ours, &Figures::cpu30),
            column(bare, &Figures::cpu30));
  print_row("idle CPU at 15 fps (battery saver)", "%", column(ours, &Figures::cpu15),
            column(bare, &Figures::cpu15));
  print_row("start to first frame", "s", column(ours, &Figures::first_frame_s),
            column(bare, &Figures::first_frame_s));
  print_row("start to first frame on screen", "s", column(ours, &Figures::on_screen_s),
            column(bare, &Figures::on_screen_s));
  print_row("at start, PSS of the tree", "MB", column(ours, &Figures::pss_mb),
            column(bare, &Figures::pss_mb));
  print_row("  of it anonymous", "MB", column(ours, &Figures::pss_anon_mb),
            column(bare, &Figures::pss_anon_mb));
  auto to_idle = [&](double Figures::*field) {
    std::vector<double> ratios;
    for (const Figures& figures : ours) {
      if (figures.cpu30 > 0) ratios.push_back(figures.*field / figures.cpu30);
    }
    return spread(std::move(ratios));
  };
  std::printf(
      "\nwhile nobody can see her, %d runs (min / median), ratio to idle at 30 fps of the same "
      "run\n",
      kRuns);
  for (auto [name, field] :
       {std::pair{"screen saver on, its first 5 s", &Figures::cpu_unseen_first},
        {"screen saver on, the 10 s after", &Figures::cpu_unseen},
        {"screen saver ended (xset s reset)", &Figures::cpu_seen_again}}) {
    Spread cpu = spread(column(ours, field));
    Spread ratio = to_idle(field);
    std::printf("| %-34s | %7.2f / %7.2f %%    | %5.3f / %5.3f |\n", name, cpu.min, cpu.median,
                ratio.min, ratio.median);
    rows.push_back({std::string("CPU of the tree, ") + name, "%", cpu, "her idle at 30 fps",
                    spread(column(ours, &Figures::cpu30)), ratio});
  }
  write_rows("desktop_cost");
  std::fflush(stdout);
  std::filesystem::remove_all(root);
  return 0;
}
