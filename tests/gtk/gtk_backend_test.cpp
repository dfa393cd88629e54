// Drives the real GTK/WebKit backend on a private Xvfb with openbox.
#include "framework/gtk/gtk_backend.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "framework/bundle.h"
#include "framework/gtk/indicator_tray.h"
#include "framework/gtk/pending_value.h"
#include "loopback_http.h"
#include "x_session.h"

extern "C" const std::byte nuvel_gtk_fixture_blob[];
extern "C" const std::byte nuvel_gtk_fixture_blob_end[];

namespace nuvel::fw::gtk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::run_tool;
using testing::wait_until;

constexpr auto kPatience = 60s;

struct Session {
  std::unique_ptr<testing::XSession> x;
  std::unique_ptr<Backend> backend;
  AssetBundle bundle{
      std::span<const std::byte>(nuvel_gtk_fixture_blob, nuvel_gtk_fixture_blob_end)};
  AppContext context;
};

Session* session = nullptr;

class XEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string home = ::testing::TempDir() + "nuvel-gtk-" + std::to_string(::getpid());
    std::filesystem::create_directories(home);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
#ifdef NUVEL_TEST_SCALE
    ::setenv("GDK_SCALE", NUVEL_TEST_SCALE, 1);
#endif
    ::chmod(home.c_str(), 0700);
    session = new Session();
    session->x = std::make_unique<testing::XSession>(testing::XSession::Options{});
    session->backend = make_backend({.app_name = "nuvel-gtk-test"});
    session->context.assets = &session->bundle;
  }
  // The session stays up until the process ends: GTK keeps its display connection.
};

void pump() {
  if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  return wait_until(done, limit, pump);
}

struct RecordedEvent {
  std::string label;
  WindowEventKind kind;
  Position position;
  Size size;
};

class RecordingHost : public BackendHost {
 public:
  void on_page_message(const PageSender& sender, const std::string& text) override {
    senders.push_back(sender);
    messages.push_back(json::parse(text));
  }
  void on_window_event(const std::string& label, WindowEvent& event) override {
    events.push_back({label, event.kind, event.position, event.size});
    if (event.kind == WindowEventKind::CloseRequested && veto_close) event.keep_open();
  }
  void on_tray_item(const std::string& id) override { tray_clicks.push_back(id); }

  // The first page message of `kind` from `label`, waiting for it.
  std::optional<json> wait_message(const std::string& kind, const std::string& label = "") {
    std::optional<json> found;
    pump_until([&] {
      for (std::size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].value("kind", "") == kind && (label.empty() || senders[i].label == label)) {
          found = messages[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  bool saw(const std::string& label, WindowEventKind kind) const {
    for (const auto& event : events) {
      if (event.label == label && event.kind == kind) return true;
    }
    return false;
  }

  std::vector<PageSender> senders;
  std::vector<json> messages;
  std::vector<RecordedEvent> events;
  std::vector<std::string> tray_clicks;
  bool veto_close = false;
};

class GtkBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { backend().set_host(&host); }
  void TearDown() override { backend().set_host(nullptr); }

  Backend& backend() { return *session->backend; }

  std::unique_ptr<WindowBackend> open(WindowSpec config) {
    auto window = backend().create_window(config, session->context);
    EXPECT_TRUE(window.has_value()) << window.error();
    if (!window) return nullptr;
    EXPECT_TRUE(host.wait_message("ready", config.label)) << config.label << " page did not load";
    return std::move(*window);
  }

  static WindowSpec config(std::string label, std::string title) {
    WindowSpec config;
    config.label = std::move(label);
    config.page = "index.html";
    config.title = std::move(title);
    config.width = 300;
    config.height = 200;
    config.decorations = false;
    return config;
  }

  // As the pet and its chat: frameless, kept above, off the taskbar, moved by the program only.
  static WindowSpec pet_like(const std::string& label) {
    WindowSpec pet = config(label, label);
    pet.resizable = false;
    pet.always_on_top = true;
    pet.skip_taskbar = true;
    pet.focus = false;
    return pet;
  }

  static void send(WindowBackend& window, const json& message) {
    ASSERT_TRUE(window.deliver_to_page({.text = message.dump()}));
  }

  // A window shown at the screen's top-left corner, for clicks at known points.
  std::unique_ptr<WindowBackend> open_at_origin(const std::string& label) {
    auto window = open(config(label, label));
    if (!window || !window->set_position({0, 0})) return nullptr;
    bool placed = pump_until([&] {
      std::string info = run_tool({"xwininfo", "-name", label});
      return info.find("Map State: IsViewable") != std::string::npos &&
             info.find("Absolute upper-left X:  0") != std::string::npos;
    });
    return placed ? std::move(window) : nullptr;
  }

  // The clicks the windows' pages reported.
  int clicks() const {
    int count = 0;
    for (const json& message : host.messages) count += message.value("kind", "") == "click";
    return count;
  }

  RecordingHost host;
};

std::string xid_of(const std::string& title) {
  std::istringstream ids(run_tool({"xdotool", "search", "--name", "^" + title + "$"}));
  std::string id;
  ids >> id;
  return id;
}

// GNOME sets Xft.dpi to 96 times its scale (and more for large text); WebKit would zoom the page
// by dpi / 96 on top of the scale factor.
TEST_F(GtkBackendTest, OneCssPixelStaysOneLogicalPixelWhateverTheFontDpi) {
  GtkSettings* settings = gtk_settings_get_default();
  int before = 0;
  g_object_get(settings, "gtk-xft-dpi", &before, nullptr);
  auto metrics = [&](WindowBackend& window, int at) {
    send(window, {{"do", "metrics"}, {"at", at}});
    std::optional<json> found;
    pump_until([&] {
      for (const json& m : host.messages) {
        if (m.value("kind", "") == "metrics" && m.value("at", -1) == at) found = m;
      }
      return found.has_value();
    });
    return found;
  };
  const double scale = std::getenv("GDK_SCALE") ? std::atof(std::getenv("GDK_SCALE")) : 1.0;
  int at = 0;
  for (int dpi : {96, 144, 192}) {
    g_object_set(settings, "gtk-xft-dpi", dpi * 1024, nullptr);
    auto window = open(config("dpi-" + std::to_string(dpi), "dpi"));
    ASSERT_TRUE(window);
    auto seen = metrics(*window, ++at);
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["innerWidth"], 300) << "Xft.dpi " << dpi;
    EXPECT_EQ((*seen)["innerHeight"], 200) << "Xft.dpi " << dpi;
    EXPECT_EQ((*seen)["devicePixelRatio"], scale) << "Xft.dpi " << dpi;
    // A settings daemon may change the resolution while the program runs.
    g_object_set(settings, "gtk-xft-dpi", 120 * 1024, nullptr);
    EXPECT_TRUE(pump_until([&] {
      auto again = metrics(*window, ++at);
      return again && (*again)["innerWidth"] == 300;
    })) << "after Xft.dpi "
        << dpi << " became 120";
  }
  g_object_set(settings, "gtk-xft-dpi", before, nullptr);
}

#ifndef NUVEL_TEST_SCALE
TEST_F(GtkBackendTest, PageLoadsFromTheBundleWithTheBridgeInItsTopFrame) {
  auto window = open(config("probe", "Nuvel 探针"));
  ASSERT_TRUE(window);
  json ready = *host.wait_message("ready");
  EXPECT_EQ(ready["label"], "probe");
  EXPECT_EQ(ready["origin"], "nuvel://app");
  EXPECT_EQ(host.senders[0].label, "probe");
  EXPECT_TRUE(host.senders[0].top_frame);
  EXPECT_TRUE(host.senders[0].app_origin);
  // The configured title, not the document's.
  std::string xid;
  ASSERT_TRUE(pump_until([&] { return !(xid = xid_of("Nuvel 探针")).empty(); }));
  EXPECT_EQ(run_tool({"xdotool", "getwindowname", xid}), "Nuvel 探针\n");
}

TEST_F(GtkBackendTest, SchemeServesExactBundlePathsWithTheirTypes) {
  auto window = open(config("scheme", "scheme"));
  ASSERT_TRUE(window);
  send(*window, {{"do", "fetch"},
                 {"paths",
                  {"/data.json", "/assets/post.js", "/assets/style.css?v=1#x",
                   "/%E8%AF%B4%E6%98%8E%20file.txt", "/", "/missing.js", "/DATA.json",
                   "/../../../etc/passwd"}}});
  auto fetched = host.wait_message("fetched");
  ASSERT_TRUE(fetched);
  std::map<std::string, std::pair<int, std::string>> got;
  std::map<std::string, std::string> bodies;
  for (const json& result : (*fetched)["results"]) {
    std::string type = result["type"].is_string() ? result["type"].get<std::string>() : "";
    got[result["path"]] = {result["status"].get<int>(), type};
    bodies[result["path"]] = result["body"];
  }
  EXPECT_EQ(got["/data.json"], std::make_pair(200, std::string("application/json")));
  EXPECT_EQ(got["/assets/post.js"], std::make_pair(200, std::string("text/javascript")));
  EXPECT_EQ(got["/assets/style.css?v=1#x"], std::make_pair(200, std::string("text/css")));
  EXPECT_EQ(got["/%E8%AF%B4%E6%98%8E%20file.txt"], std::make_pair(200, std::string("text/plain")));
  EXPECT_EQ(bodies["/%E8%AF%B4%E6%98%8E%20file.txt"], "说明 text");
  EXPECT_EQ(got["/"].first, 200);
  EXPECT_NE(bodies["/"].find("/assets/probe.js"), std::string::npos);
  EXPECT_EQ(got["/missing.js"].first, 404);
  EXPECT_EQ(got["/DATA.json"].first, 404);
  EXPECT_EQ(got["/../../../etc/passwd"].first, 404);
}

TEST_F(GtkBackendTest, TextReachesThePageUnchanged) {
  auto window = open(config("echo", "echo"));
  ASSERT_TRUE(window);
  const std::string text = "pet 窗口不存在 \u2028\u2029 \"quoted\" \\ </script> 🐈";
  send(*window, {{"do", "echo"}, {"text", text}});
  auto echoed = host.wait_message("echo");
  ASSERT_TRUE(echoed);
  EXPECT_EQ((*echoed)["text"], text);
}

TEST_F(GtkBackendTest, ForeignIframeCannotReachNative) {
  std::ifstream in(NUVEL_GTK_TEST_DIR "/foreign_frame.html");
  std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testing::LoopbackHttp foreign(html);
  auto window = open(config("host", "host"));
  ASSERT_TRUE(window);
  send(*window, {{"do", "frame"}, {"url", foreign.origin() + "/agent-control"}});
  auto done = host.wait_message("frame-done");
  ASSERT_TRUE(done) << "the foreign frame did not run";
  json report = json::parse((*done)["report"].get<std::string>());
  EXPECT_FALSE(report["reachedTop"]);
  // Messages of one web process arrive in order: anything the frame posted came before this.
  for (const json& message : host.messages) {
    EXPECT_NE(message.value("kind", ""), "forged");
    EXPECT_NE(message.value("kind", ""), "invoke");
    EXPECT_NE(message.value("kind", ""), "forged-top");
  }
  EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(GtkBackendTest, TopFrameStaysOnTheAppOrigin) {
  testing::LoopbackHttp foreign("<!doctype html><title>away</title>");
  auto window = open(config("stay", "stay"));
  ASSERT_TRUE(window);
  send(*window, {{"do", "leave"}, {"url", foreign.origin() + "/away"}});
  auto opened = host.wait_message("opened");
  ASSERT_TRUE(opened);
  EXPECT_TRUE((*opened)["blocked"]);
  ASSERT_TRUE(pump_until([&] { return !foreign.requested_paths().empty(); }));
  // The refused load must leave the app page in place, bridge and all.
  host.messages.clear();
  host.senders.clear();
  ASSERT_TRUE(pump_until([&] {
    (void)window->deliver_to_page({.text = json({{"do", "echo"}, {"text", "still here"}}).dump()});
    for (int i = 0; i < 20; ++i) pump();
    return !host.messages.empty();
  }));
  EXPECT_EQ(host.messages[0]["text"], "still here");
}

std::string hostile_page() {
  std::ifstream in(NUVEL_GTK_TEST_DIR "/hostile_frame.html");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report of the hostile frame's attack `query`, framed by the app page of `window`.
std::optional<json> frame_attack(RecordingHost& host, WindowBackend& window,
                                 const std::string& url) {
  (void)window.deliver_to_page({.text = json({{"do", "frame"}, {"url", url}}).dump()});
  auto done = host.wait_message("frame-done");
  if (!done) return std::nullopt;
  return json::parse((*done)["report"].get<std::string>());
}

// True while the page still answers through its bridge.
bool page_answers(RecordingHost& host, WindowBackend& window) {
  host.messages.clear();
  host.senders.clear();
  return pump_until([&] {
    (void)window.deliver_to_page({.text = json({{"do", "echo"}, {"text", "still here"}}).dump()});
    for (int i = 0; i < 20; ++i) pump();
    return !host.messages.empty() && host.messages.back().value("text", "") == "still here";
  });
}

TEST_F(GtkBackendTest, DownloadsFromAnyFrameAreRefused) {
  testing::LoopbackHttp hostile({
      {"/hostile", {.body = hostile_page()}},
      {"/payload",
       {.content_type = "application/octet-stream",
        .body = "not for the user's disk",
        .extra_headers = "Content-Disposition: attachment; filename=\"nuvel-payload.bin\"\r\n"}},
  });
  // Where WebKit saves a download: the user's download folder, else the home folder. The web
  // processes write beside them while this looks, so errors only end the look.
  auto saved_payloads = [] {
    std::vector<std::filesystem::path> saved;
    for (const char* folder :
         {g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir()}) {
      if (folder == nullptr) continue;
      std::error_code error;
      for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
           it.increment(error)) {
        if (it->path().filename().string().find("nuvel-payload") != std::string::npos)
          saved.push_back(it->path());
      }
    }
    return saved;
  };
  for (const auto& stale : saved_payloads()) std::filesystem::remove(stale);
  auto window = open(config("download", "download"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(frame_attack(host, *window, hostile.origin() + "/hostile?mode=download"));
  ASSERT_TRUE(pump_until([&] {
    auto paths = hostile.requested_paths();
    return std::ranges::find(paths, "/payload") != paths.end();
  }));
  for (int i = 0; i < 200; ++i) pump();
  auto saved = saved_payloads();
  EXPECT_TRUE(saved.empty()) << saved.front();
}

TEST_F(GtkBackendTest, AppPagesNeverLoadInsideAFrame) {
  testing::LoopbackHttp hostile({{"/hostile", {.body = hostile_page()}}});
  auto window = open(config("nesting", "nesting"));
  ASSERT_TRUE(window);
  auto report = frame_attack(host, *window, hostile.origin() + "/hostile?mode=nest");
  ASSERT_TRUE(report) << "the hostile frame did not run";
  EXPECT_FALSE((*report)["nestedLoaded"]);
  for (const json& message : host.messages) {
    EXPECT_NE(message.value("kind", ""), "nested-forged");
    EXPECT_NE(message.value("kind", ""), "invoke");
  }
}

// WebKit reads the host of an origin in any letter case, so "nuvel://APP" would give a frame the
// app origin; no spelling of the app scheme loads in a frame.
TEST_F(GtkBackendTest, NoSpellingOfTheAppOriginLoadsInAFrame) {
  auto window = open(config("spelled", "spelled"));
  ASSERT_TRUE(window);
  const std::vector<std::string> urls = {
      "nuvel://APP/nested.html",  "nuvel://App/nested.html", "nuvel://%61pp/nested.html",
      "nuvel://app./nested.html", "NUVEL://app/nested.html", "nuvel://u@app:/nested.html",
  };
  send(*window, {{"do", "frames"}, {"urls", urls}});
  auto frames = host.wait_message("frames");
  ASSERT_TRUE(frames);
  for (std::size_t i = 0; i < urls.size(); ++i) {
    EXPECT_EQ((*frames)["hrefs"][i], "about:blank") << urls[i];
  }
  for (const json& message : host.messages) {
    EXPECT_NE(message.value("kind", ""), "nested-forged");
    EXPECT_NE(message.value("kind", ""), "invoke");
  }
  EXPECT_TRUE(page_answers(host, *window));
}

TEST_F(GtkBackendTest, AFrameCannotNavigateTheTopFrame) {
  testing::LoopbackHttp hostile({{"/hostile", {.body = hostile_page()}}});
  for (const std::string& target :
       {std::string("nuvel://app/other.html"), std::string("nuvel://app/index.html"),
        hostile.origin() + "/away"}) {
    host.messages.clear();
    host.senders.clear();
    auto window = open(config("navigated", "navigated"));
    ASSERT_TRUE(window);
    host.messages.clear();
    host.senders.clear();
    std::string url = hostile.origin() + "/hostile?mode=navigate&to=" + target;
    (void)window->deliver_to_page({.text = json({{"do", "frame"}, {"url", url}}).dump()});
    // Either the frame reports back, or the top frame was replaced (and a page posted again).
    ASSERT_TRUE(pump_until([&] {
      for (const json& message : host.messages) {
        std::string kind = message.value("kind", "");
        if (kind == "frame-done" || kind == "navigated" || kind == "ready") return true;
      }
      return false;
    })) << target;
    for (int i = 0; i < 100; ++i) pump();
    for (const json& message : host.messages) {
      EXPECT_NE(message.value("kind", ""), "navigated") << target;
      EXPECT_NE(message.value("kind", ""), "ready") << target << ": the page was loaded again";
    }
    EXPECT_TRUE(page_answers(host, *window)) << target;
  }
}

TEST_F(GtkBackendTest, APageMayReloadItself) {
  auto window = open(config("reloading", "reloading"));
  ASSERT_TRUE(window);
  host.messages.clear();
  host.senders.clear();
  send(*window, {{"do", "reload"}});
  EXPECT_TRUE(host.wait_message("ready", "reloading")) << "the page did not load again";
  EXPECT_TRUE(page_answers(host, *window));
}

int count_of(const RecordingHost& host, const std::string& kind, const std::string& label) {
  int count = 0;
  for (std::size_t i = 0; i < host.messages.size(); ++i) {
    if (host.messages[i].value("kind", "") == kind && host.senders[i].label == label) ++count;
  }
  return count;
}

// The echoes of `label`'s page from its latest document (the one that said ready last).
std::vector<std::string> echoes_of_latest_document(const RecordingHost& host,
                                                   const std::string& label) {
  std::string latest;
  for (std::size_t i = 0; i < host.messages.size(); ++i) {
    if (host.senders[i].label == label && host.messages[i].value("kind", "") == "ready") {
      latest = host.messages[i].value("document", "");
    }
  }
  std::vector<std::string> echoes;
  for (std::size_t i = 0; i < host.messages.size(); ++i) {
    const json& message = host.messages[i];
    if (host.senders[i].label == label && message.value("kind", "") == "echo" &&
        message.value("document", "") == latest) {
      echoes.push_back(message.value("text", ""));
    }
  }
  return echoes;
}

// Sends numbered echoes to `label`'s page until it has said ready `readies` times, then answers
// whether the document that said so last echoed one sent before it spoke: what was held for it
// while the page was gone or moving. False too when the page did not load again.
bool heard_what_was_held(RecordingHost& host, WindowBackend& window, const std::string& label,
                         int readies) {
  int sent = 0;
  bool back = pump_until([&] {
    (void)window.deliver_to_page(
        {.text = json({{"do", "echo"}, {"text", std::to_string(++sent)}}).dump()});
    for (int i = 0; i < 10; ++i) pump();
    return count_of(host, "ready", label) == readies;
  });
  return back && pump_until([&] {
           return std::ranges::any_of(
               echoes_of_latest_document(host, label),
               [&](const std::string& text) { return std::stoi(text) < sent; });
         });
}

// WebKit ends a web process whose frame is redirected to a local file. Only the pages of that
// process go, each loads again by itself, and what was sent to it meanwhile reaches it.
TEST_F(GtkBackendTest, APageWhoseProcessEndsLoadsAgainAndGetsWhatItMissedWhileOthersStay) {
  testing::LoopbackHttp remote(
      {{"/redirect",
        {.status = "302 Found", .extra_headers = "Location: file:///etc/passwd\r\n"}}});
  WindowSpec victim_config = config("victim", "victim");
  victim_config.web_process = "framing";
  WindowSpec bystander_config = config("bystander", "bystander");
  bystander_config.web_process = "own";
  auto victim = open(victim_config);
  auto bystander = open(bystander_config);
  ASSERT_TRUE(victim && bystander);

  send(*victim, {{"do", "frame"}, {"url", remote.origin() + "/redirect"}});
  EXPECT_TRUE(heard_what_was_held(host, *victim, "victim", 2))
      << "the page did not load again, or missed what was sent meanwhile";
  EXPECT_TRUE(page_answers(host, *victim));
  EXPECT_EQ(count_of(host, "ready", "bystander"), 0) << "the other group's page loaded again";
  EXPECT_TRUE(page_answers(host, *bystander));
}

// The web processes this test's windows run in, by process id.
std::set<std::string> web_process_ids() {
  std::istringstream ids(run_tool(
      {"sh", "-c", "pgrep -P " + std::to_string(::getpid()) + " WebKitWebProces || true"}));
  std::set<std::string> found;
  for (std::string id; ids >> id;) found.insert(id);
  return found;
}

// The echoes `label`'s pages sent, in order.
std::vector<std::string> echoes_of(const RecordingHost& host, const std::string& label) {
  std::vector<std::string> echoes;
  for (std::size_t i = 0; i < host.messages.size(); ++i) {
    if (host.senders[i].label == label && host.messages[i].value("kind", "") == "echo") {
      echoes.push_back(host.messages[i].value("text", ""));
    }
  }
  return echoes;
}

// A deferred page has no view, and its group no web process, until its window first shows; it
// loads then and gets what was sent to it before, in order.
TEST_F(GtkBackendTest, ADeferredPageComesWithItsProcessWhenShownAndGetsWhatWasSentBefore) {
  WindowSpec deferred_config = config("shown-later", "shown-later");
  deferred_config.visible = false;
  deferred_config.defer_page = true;
  deferred_config.web_process = "later";
  // The processes of the tests before have ended: the same ones twice, 300 ms apart.
  std::set<std::string> before = web_process_ids();
  for (int read = 0; read < 15; ++read) {
    pump_until([] { return false; }, 300ms);
    if (std::exchange(before, web_process_ids()) == before) break;
  }
  auto deferred = backend().create_window(deferred_config, session->context);
  ASSERT_TRUE(deferred);
  send(**deferred, {{"do", "echo"}, {"text", "first"}});
  send(**deferred, {{"do", "echo"}, {"text", "second"}});
  pump_until([] { return false; }, 500ms);
  EXPECT_TRUE(host.messages.empty()) << "a deferred page loaded by itself";
  EXPECT_TRUE((*deferred)->page_waiting());
  EXPECT_EQ(web_process_ids(), before) << "a web process came for a page that waits";

  ASSERT_TRUE((*deferred)->show());
  EXPECT_FALSE((*deferred)->page_waiting());
  ASSERT_TRUE(pump_until([&] { return echoes_of(host, "shown-later").size() == 2; }))
      << json(host.messages).dump();
  EXPECT_EQ(echoes_of(host, "shown-later"), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(web_process_ids().size(), before.size() + 1);
}

// A page drawn on the CPU that comes into a process whose pages already run takes it as it is:
// a compositing mode changed after its view was made would end the process with the pages in it.
TEST_F(GtkBackendTest, ACpuDrawnPageJoiningARunningProcessLeavesItsPagesBe) {
  WindowSpec first_config = config("cpu-first", "cpu-first");
  WindowSpec second_config = config("cpu-second", "cpu-second");
  for (WindowSpec* window : {&first_config, &second_config}) {
    window->web_process = "cpu-drawn";
    window->accelerated_compositing = false;
  }
  for (WindowSpec* window : {&first_config, &second_config}) {
    window->visible = false;
    window->defer_page = true;
  }
  auto pet = open(pet_like("cpu-pet"));
  auto first = backend().create_window(first_config, session->context);
  auto second = backend().create_window(second_config, session->context);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE((*first)->show());
  ASSERT_TRUE(host.wait_message("ready", "cpu-first"));
  ASSERT_TRUE(pump_until([&] { return !xid_of("cpu-first").empty(); }));
  pump_until([] { return false; }, 500ms);
  ASSERT_TRUE((*first)->hide());
  pump_until([] { return false; }, 300ms);
  ASSERT_TRUE((*second)->show());
  ASSERT_TRUE(host.wait_message("ready", "cpu-second"));
  pump_until([] { return false; }, 1000ms);
  EXPECT_EQ(count_of(host, "ready", "cpu-first"), 1) << "the first page loaded again";
  EXPECT_TRUE(page_answers(host, **first));
  EXPECT_TRUE(page_answers(host, **second));
}

// A group whose windows were used and then all hidden for their delay gives its web process
// back, unless one of its pages keeps it for the moment; its pages are gone until their window
// is next shown, and come back then with their session storage and what was sent to them
// meanwhile. Another group's process stays.
TEST_F(GtkBackendTest, AGroupHiddenAfterUseGivesItsProcessBackAndItsPagesComeBackWhenShown) {
  WindowSpec used_config = config("used", "used");
  WindowSpec unused_config = config("unused", "unused");
  for (WindowSpec* window : {&used_config, &unused_config}) {
    window->visible = false;
    window->web_process = "auxiliary";
    window->release_hidden_after = std::chrono::seconds(1);
  }
  WindowSpec kept_config = config("kept", "kept");
  kept_config.web_process = "kept";
  auto kept = open(kept_config);
  const std::set<std::string> kept_process = web_process_ids();
  auto used = open(used_config);
  auto unused = open(unused_config);
  ASSERT_TRUE(kept && unused && used);
  ASSERT_EQ(web_process_ids().size(), 2u);
  send(*used, {{"do", "session"}, {"value", "kept across views"}});
  ASSERT_TRUE(host.wait_message("session", "used"));

  // Kept by its page, the process stays however long the windows are hidden.
  ASSERT_TRUE(used->keep_page(true));
  ASSERT_TRUE(used->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("used").empty(); }));
  ASSERT_TRUE(used->hide());
  pump_until([] { return false; }, 2500ms);
  EXPECT_EQ(web_process_ids().size(), 2u) << "a kept page's process ended";
  EXPECT_TRUE(page_answers(host, *used));

  host.messages.clear();
  host.senders.clear();
  ASSERT_TRUE(used->keep_page(false));
  EXPECT_TRUE(pump_until([&] { return web_process_ids() == kept_process; }))
      << "the group's process did not end";
  send(*unused, {{"do", "echo"}, {"text", "while gone"}});
  pump_until([] { return false; }, 500ms);
  EXPECT_EQ(count_of(host, "ready", "used") + count_of(host, "ready", "unused"), 0)
      << "a page came back before its window was shown";
  EXPECT_EQ(web_process_ids(), kept_process);

  ASSERT_TRUE(unused->show());
  ASSERT_TRUE(pump_until([&] { return !echoes_of(host, "unused").empty(); }));
  EXPECT_EQ(echoes_of(host, "unused"), (std::vector<std::string>{"while gone"}));
  ASSERT_TRUE(used->show());
  send(*used, {{"do", "session"}});
  auto session = host.wait_message("session", "used");
  ASSERT_TRUE(session);
  EXPECT_EQ((*session)["value"], "kept across views");
  EXPECT_EQ(web_process_ids().size(), 2u) << "the group's pages are not in one new process";
  EXPECT_TRUE(page_answers(host, *kept));
  EXPECT_EQ(count_of(host, "ready", "kept"), 0);
}

// A page loaded ahead of its window's show comes with its process while the window stays hidden
// and takes what was sent before; the show that follows finds it loaded. Not shown, it gives its
// process back after its delay, as a page hidden since then would.
TEST_F(GtkBackendTest, APageLoadedAheadComesHiddenAndGivesItsProcessBackWhenNoShowFollows) {
  WindowSpec ahead_config = config("ahead", "ahead");
  ahead_config.visible = false;
  ahead_config.defer_page = true;
  ahead_config.web_process = "ahead";
  ahead_config.release_hidden_after = std::chrono::seconds(1);
  std::set<std::string> before = web_process_ids();
  for (int read = 0; read < 15; ++read) {
    pump_until([] { return false; }, 300ms);
    if (std::exchange(before, web_process_ids()) == before) break;
  }
  auto ahead = backend().create_window(ahead_config, session->context);
  ASSERT_TRUE(ahead);
  send(**ahead, {{"do", "echo"}, {"text", "sent before"}});

  ASSERT_TRUE((*ahead)->load_page_ahead());
  EXPECT_FALSE((*ahead)->page_waiting());
  ASSERT_TRUE(pump_until([&] { return !echoes_of(host, "ahead").empty(); }))
      << "the page did not load while its window was hidden";
  EXPECT_EQ(echoes_of(host, "ahead"), (std::vector<std::string>{"sent before"}));
  EXPECT_EQ(web_process_ids().size(), before.size() + 1);
  EXPECT_FALSE(*(*ahead)->is_visible());
  EXPECT_TRUE(pump_until([&] { return web_process_ids() == before; }))
      << "a page loaded ahead and never shown kept its process";

  host.messages.clear();
  host.senders.clear();
  ASSERT_TRUE((*ahead)->load_page_ahead());
  ASSERT_TRUE(host.wait_message("ready", "ahead"));
  ASSERT_TRUE((*ahead)->show());
  pump_until([] { return false; }, 500ms);
  EXPECT_EQ(count_of(host, "ready", "ahead"), 1) << "the show loaded the page again";
  EXPECT_TRUE(page_answers(host, **ahead));
  ASSERT_TRUE((*ahead)->hide());
}

TEST_F(GtkBackendTest, GeometryReadsBackAtOnceAndIsReportedWhenApplied) {
  WindowSpec fixed = config("geometry", "geometry");
  fixed.resizable = false;  // as the pet window: only the program sizes it
  auto window = open(fixed);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("geometry").empty(); }));
  ASSERT_TRUE(window->set_position({123, 77}));
  ASSERT_TRUE(window->set_size({320, 240}));
  EXPECT_EQ(window->outer_position(), (Position{123, 77}));
  EXPECT_EQ(window->inner_size(), (Size{320, 240}));
  EXPECT_EQ(window->outer_size(), (Size{320, 240}));

  auto moved_to = [&](Position position) {
    for (const auto& event : host.events) {
      if (event.kind == WindowEventKind::Moved && event.position == position) return true;
    }
    return false;
  };
  auto resized_to = [&](Size size) {
    for (const auto& event : host.events) {
      if (event.kind == WindowEventKind::Resized && event.size == size) return true;
    }
    return false;
  };
  EXPECT_TRUE(pump_until([&] { return moved_to({123, 77}); }));
  EXPECT_TRUE(pump_until([&] { return resized_to({320, 240}); }));
  std::string info;
  EXPECT_TRUE(pump_until([&] {
    info = run_tool({"xwininfo", "-id", xid_of("geometry")});
    return info.find("Absolute upper-left X:  123") != std::string::npos &&
           info.find("Absolute upper-left Y:  77") != std::string::npos &&
           info.find("Width: 320") != std::string::npos;
  })) << info;
  EXPECT_EQ(window->outer_position(), (Position{123, 77}));

  // Smaller again: a size the program set earlier is no lower bound.
  ASSERT_TRUE(window->set_size({200, 150}));
  EXPECT_TRUE(pump_until([&] { return resized_to({200, 150}); }));
  EXPECT_TRUE(pump_until([&] {
    return run_tool({"xwininfo", "-id", xid_of("geometry")}).find("Width: 200") !=
           std::string::npos;
  }));

  // Off-screen and negative positions are kept as asked.
  ASSERT_TRUE(window->set_position({-40, 900}));
  EXPECT_EQ(window->outer_position(), (Position{-40, 900}));
  EXPECT_TRUE(pump_until([&] { return moved_to({-40, 900}); }));
  EXPECT_EQ(window->outer_position(), (Position{-40, 900}));

  auto monitor = window->current_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  EXPECT_EQ((*monitor)->size, (Size{1280, 800}));
  EXPECT_EQ((*monitor)->scale_factor, 1.0);
  EXPECT_EQ(window->scale_factor(), 1.0);
}

// A window only the program sizes follows a smaller size however its page came: in a view made
// for a shown window, in one joining a process that runs other pages, or loaded while hidden.
TEST_F(GtkBackendTest, AProgramSizedWindowShrinksWhicheverWayItsPageCame) {
  auto host_page = open(config("shrink-host", "shrink-host"));  // runs the group's process
  ASSERT_TRUE(host_page);
  struct Case {
    const char* label;
    const char* group;
    bool ahead;
  };
  for (const Case& c : {Case{"shrink-own", "shrink-own", false}, Case{"shrink-joining", "", false},
                        Case{"shrink-ahead", "shrink-ahead", true}}) {
    WindowSpec shrink_config = pet_like(c.label);
    shrink_config.visible = false;
    shrink_config.defer_page = true;
    shrink_config.web_process = c.group;
    auto window = backend().create_window(shrink_config, session->context);
    ASSERT_TRUE(window);
    if (c.ahead) {
      ASSERT_TRUE((*window)->load_page_ahead());
      ASSERT_TRUE(host.wait_message("ready", c.label));
      pump_until([] { return false; }, 300ms);  // laid out while hidden
    }
    ASSERT_TRUE((*window)->show());
    ASSERT_TRUE(host.wait_message("ready", c.label)) << c.label;
    ASSERT_TRUE(pump_until([&] { return !xid_of(c.label).empty(); })) << c.label;
    pump_until([] { return false; }, 300ms);  // the page laid out in sight
    auto width_is = [&](int width) {
      return pump_until([&] {
        return run_tool({"xwininfo", "-id", xid_of(c.label)})
                   .find("Width: " + std::to_string(width)) != std::string::npos;
      });
    };
    ASSERT_TRUE((*window)->set_size({320, 240}));
    EXPECT_TRUE(width_is(320)) << c.label;
    pump_until([] { return false; }, 300ms);
    ASSERT_TRUE((*window)->set_size({200, 150}));
    EXPECT_TRUE(width_is(200)) << c.label << " kept a larger size";
  }
}

TEST_F(GtkBackendTest, HiddenWindowKeepsRequestedGeometryAndVisibility) {
  WindowSpec hidden = config("hidden", "hidden");
  hidden.visible = false;
  auto window = open(hidden);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->is_visible(), false);
  ASSERT_TRUE(window->set_position({400, 300}));
  ASSERT_TRUE(window->set_size({200, 100}));
  // Also after the backend has read the geometry back once the patience ran out.
  auto until = std::chrono::steady_clock::now() + PendingValue<Position>::kPatience + 500ms;
  while (std::chrono::steady_clock::now() < until) pump();
  EXPECT_EQ(window->outer_position(), (Position{400, 300}));
  EXPECT_EQ(window->inner_size(), (Size{200, 100}));
  ASSERT_TRUE(window->show());
  EXPECT_EQ(window->is_visible(), true);
  ASSERT_TRUE(pump_until([&] { return !xid_of("hidden").empty(); }));
  ASSERT_TRUE(window->hide());
  EXPECT_EQ(window->is_visible(), false);
}

TEST_F(GtkBackendTest, AWindowShownAgainComesBackWhereItWasHidden) {
  WindowSpec pet = pet_like("comeback");
  auto window = open(pet);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("comeback").empty(); }));
  // Partly off the screen, where window managers like to pull a newly mapped window back.
  ASSERT_TRUE(window->set_position({-60, -25}));
  auto on_screen_at = [&](int x, int y) {
    std::string info = run_tool({"xwininfo", "-id", xid_of("comeback")});
    return info.find("Map State: IsViewable") != std::string::npos &&
           info.find("Absolute upper-left X:  " + std::to_string(x) + "\n") != std::string::npos &&
           info.find("Absolute upper-left Y:  " + std::to_string(y) + "\n") != std::string::npos;
  };
  ASSERT_TRUE(pump_until([&] { return on_screen_at(-60, -25); }));

  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(window->hide());
    ASSERT_TRUE(pump_until([&] {
      return run_tool({"xwininfo", "-id", xid_of("comeback")}).find("IsUnMapped") !=
             std::string::npos;
    }));
    ASSERT_TRUE(window->show());
    EXPECT_TRUE(pump_until([&] { return on_screen_at(-60, -25); })) << "round " << round;
    // The window manager has placed it by now; it stays.
    auto settle = std::chrono::steady_clock::now() + 500ms;
    while (std::chrono::steady_clock::now() < settle) pump();
    EXPECT_TRUE(on_screen_at(-60, -25)) << run_tool({"xwininfo", "-id", xid_of("comeback")});
    EXPECT_EQ(window->outer_position(), (Position{-60, -25}));
  }

  // A move while hidden wins over the place it was hidden at.
  ASSERT_TRUE(window->hide());
  ASSERT_TRUE(window->set_position({100, 150}));
  ASSERT_TRUE(window->show());
  EXPECT_TRUE(pump_until([&] { return on_screen_at(100, 150); }));
}

TEST_F(GtkBackendTest, AWindowPlacedBeforeItFirstShowsStaysPartlyOffTheScreen) {
  // As the pet at start: placed where she was left, half off the screen, before it is mapped.
  WindowSpec pet = pet_like("firstshow");
  pet.visible = false;
  auto window = open(pet);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_position({1100, 80}));
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("firstshow").empty(); }));
  auto at = [&](int x, int y) {
    std::string info = run_tool({"xwininfo", "-id", xid_of("firstshow")});
    return info.find("Map State: IsViewable") != std::string::npos &&
           info.find("Absolute upper-left X:  " + std::to_string(x) + "\n") != std::string::npos &&
           info.find("Absolute upper-left Y:  " + std::to_string(y) + "\n") != std::string::npos;
  };
  EXPECT_TRUE(pump_until([&] { return at(1100, 80); }));
  auto settle = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < settle) pump();
  EXPECT_TRUE(at(1100, 80)) << run_tool({"xwininfo", "-id", xid_of("firstshow")});
}

TEST_F(GtkBackendTest, AShownWindowMovedPartlyOffTheScreenAndGrownStaysWhereItWasPut) {
  // As the pet at start: already shown, then placed where she was left, half off the screen, at
  // her full size in one go.
  WindowSpec pet = pet_like("grown");
  auto window = open(pet);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("grown").empty(); }));
  auto at = [&](int x, int y, int width) {
    std::string info = run_tool({"xwininfo", "-id", xid_of("grown")});
    return info.find("Map State: IsViewable") != std::string::npos &&
           info.find("Absolute upper-left X:  " + std::to_string(x) + "\n") != std::string::npos &&
           info.find("Absolute upper-left Y:  " + std::to_string(y) + "\n") != std::string::npos &&
           info.find("Width: " + std::to_string(width) + "\n") != std::string::npos;
  };
  ASSERT_TRUE(window->set_position({100, 80}));
  ASSERT_TRUE(pump_until([&] { return at(100, 80, 300); }));

  ASSERT_TRUE(window->set_position({1100, 80}));
  ASSERT_TRUE(window->set_size({340, 240}));
  EXPECT_TRUE(pump_until([&] { return at(1100, 80, 340); }))
      << run_tool({"xwininfo", "-id", xid_of("grown")});
  auto settle = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < settle) pump();
  EXPECT_TRUE(at(1100, 80, 340)) << run_tool({"xwininfo", "-id", xid_of("grown")});
  EXPECT_EQ(window->outer_position(), (Position{1100, 80}));
}

TEST_F(GtkBackendTest, BoundsMoveAndSizeAShownWindowAndStayWhereTheyWerePut) {
  WindowSpec pet = pet_like("bounds");
  auto window = open(pet);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("bounds").empty(); }));
  auto at = [&](int x, int y, int width, int height) {
    std::string info = run_tool({"xwininfo", "-id", xid_of("bounds")});
    return info.find("Absolute upper-left X:  " + std::to_string(x) + "\n") != std::string::npos &&
           info.find("Absolute upper-left Y:  " + std::to_string(y) + "\n") != std::string::npos &&
           info.find("Width: " + std::to_string(width) + "\n") != std::string::npos &&
           info.find("Height: " + std::to_string(height) + "\n") != std::string::npos;
  };
  ASSERT_TRUE(window->set_bounds({100, 80}, {300, 200}));
  ASSERT_TRUE(pump_until([&] { return at(100, 80, 300, 200); }));
  // Grown and moved partly off the screen in one go, as a size step near an edge does.
  ASSERT_TRUE(window->set_bounds({1100, -30}, {340, 260}));
  EXPECT_EQ(window->outer_position(), (Position{1100, -30}));
  EXPECT_EQ(window->inner_size(), (Size{340, 260}));
  EXPECT_TRUE(pump_until([&] { return at(1100, -30, 340, 260); }))
      << run_tool({"xwininfo", "-id", xid_of("bounds")});
  auto settle = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < settle) pump();
  EXPECT_TRUE(at(1100, -30, 340, 260)) << run_tool({"xwininfo", "-id", xid_of("bounds")});
  EXPECT_EQ(window->outer_position(), (Position{1100, -30}));
}

// Whether the screen shows the page's red square at (x, y) (root pixels). Read in this process:
// an image tool's start takes longer than a held frame lasts.
bool red_at(int x, int y) {
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
  if (pixel == nullptr) return false;
  const guint8* rgb = gdk_pixbuf_read_pixels(pixel);
  bool red = rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 0;
  g_object_unref(pixel);
  return red;
}

class HeldFrameTest : public GtkBackendTest {
 protected:
  // A pet-like window at (200, 200), 300 x 200, its page a red square at its top-left corner.
  std::unique_ptr<WindowBackend> open_with_square(const std::string& label,
                                                  std::chrono::milliseconds longest_held) {
    WindowSpec pet = pet_like(label);
    pet.longest_held_frame = longest_held;
    auto window = open(pet);
    if (!window) return nullptr;
    EXPECT_TRUE(window->show());
    EXPECT_TRUE(pump_until([&] { return !xid_of(label).empty(); }));
    EXPECT_TRUE(window->set_bounds({200, 200}, {300, 200}));
    send(*window, {{"do", "square"}});
    EXPECT_TRUE(host.wait_message("square", label));
    EXPECT_TRUE(pump_until([&] { return red_at(250, 250); }));
    return window;
  }
};

TEST_F(HeldFrameTest, AHeldFrameStaysInItsPlaceOnTheScreenUntilReleased) {
  // Held for as long as a loaded machine's checks take; letting go by itself is the next test's.
  auto window = open_with_square("held", 30s);
  ASSERT_TRUE(window);
  // Grown up and to the left over where it stood, as a size step about the feet does.
  ASSERT_TRUE(window->hold_frame());
  ASSERT_TRUE(window->set_bounds({150, 150}, {400, 300}));
  ASSERT_TRUE(pump_until([&] {
    return run_tool({"xwininfo", "-id", xid_of("held")}).find("Absolute upper-left X:  150") !=
           std::string::npos;
  }));
  auto drawn = std::chrono::steady_clock::now() + 150ms;
  while (std::chrono::steady_clock::now() < drawn) pump();
  // The old picture where it was; the page's square, drawn at the window's corner, not yet.
  EXPECT_TRUE(red_at(250, 250));
  EXPECT_FALSE(red_at(175, 175));

  ASSERT_TRUE(window->release_frame());
  EXPECT_TRUE(pump_until([&] { return red_at(175, 175); }));
  EXPECT_FALSE(red_at(280, 280));
}

TEST_F(HeldFrameTest, AHeldFrameIsLetGoByItselfAfterAMoment) {
  auto window = open_with_square("forgotten", 400ms);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->hold_frame());
  ASSERT_TRUE(window->set_bounds({150, 150}, {400, 300}));
  // Never released: the page's frames show again within half a second.
  EXPECT_TRUE(pump_until([&] { return red_at(175, 175); }, 2s));
}

// A smaller screen mode, as when a monitor is switched or unplugged.
TEST_F(GtkBackendTest, AWorkAreaChangeIsReportedWithTheMonitorAsItIsNow) {
  WindowSpec pet = pet_like("workarea");
  auto window = open(pet);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->show());
  ASSERT_TRUE(pump_until([&] { return !xid_of("workarea").empty(); }));
  host.events.clear();
  run_tool({"xrandr", "--newmode", "1024x600", "60", "1024", "1024", "1024", "1024", "600", "600",
            "600", "600"});
  run_tool({"xrandr", "--addmode", "screen", "1024x600"});
  run_tool({"xrandr", "--output", "screen", "--mode", "1024x600"});
  std::optional<Monitor> seen;
  EXPECT_TRUE(pump_until([&] {
    auto now = window->current_monitor();
    return host.saw("workarea", WindowEventKind::WorkAreaChanged) && now && now->has_value() &&
           (**now).work_area.size == Size{1024, 600} && (seen = **now).has_value();
  })) << run_tool({"xprop", "-root", "_NET_WORKAREA"});
  if (seen) EXPECT_EQ(seen->size, (Size{1024, 600}));
  run_tool({"xrandr", "--output", "screen", "--mode", "1280x800"});
  EXPECT_TRUE(pump_until([&] {
    auto now = window->current_monitor();
    return now && now->has_value() && (**now).work_area.size == Size{1280, 800};
  }));
}

TEST_F(GtkBackendTest, AHiddenDecoratedWindowCountsItsFrameBeforeItShows) {
  WindowSpec decorated = config("framed", "framed");
  decorated.decorations = true;
  decorated.visible = false;
  auto window = open(decorated);
  ASSERT_TRUE(window);
  // The window manager announces the frame it will give; placement can reckon with it.
  ASSERT_TRUE(pump_until([&] { return window->outer_size()->height > 200; }, 10s))
      << window->outer_size()->height;
  const Size announced = *window->outer_size();
  EXPECT_EQ(window->inner_size(), (Size{300, 200}));
  ASSERT_TRUE(window->show());
  // The window manager's frame window, the client's parent, is as large as announced.
  std::string info;
  EXPECT_TRUE(pump_until([&] {
    std::string tree = run_tool({"xwininfo", "-tree", "-id", xid_of("framed")});
    std::size_t at = tree.find("Parent window id: ");
    if (at == std::string::npos) return false;
    std::istringstream parent(tree.substr(at + 18));
    std::string id;
    parent >> id;
    info = run_tool({"xwininfo", "-id", id});
    return info.find("Height: " + std::to_string(announced.height) + "\n") != std::string::npos &&
           info.find("Width: " + std::to_string(announced.width) + "\n") != std::string::npos;
  })) << info;
  EXPECT_EQ(window->outer_size(), announced);
}

TEST_F(GtkBackendTest, SizesBelowTheMinimumReadBackAsTheMinimum) {
  WindowSpec sized = config("minimum", "minimum");
  sized.decorations = true;
  sized.min_width = 240;
  sized.min_height = 180;
  auto window = open(sized);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_size({100, 100}));
  EXPECT_EQ(window->inner_size(), (Size{240, 180}));
  std::string info;
  // On a loaded machine GTK may still deliver the old size after the window manager has applied
  // the new one; the read-back settles on the minimum.
  EXPECT_TRUE(pump_until([&] {
    info = run_tool({"xwininfo", "-name", "minimum"});
    return info.find("Width: 240") != std::string::npos &&
           info.find("Height: 180") != std::string::npos && window->inner_size() == Size{240, 180};
  })) << info;
  EXPECT_EQ(window->inner_size(), (Size{240, 180}));
}

TEST_F(GtkBackendTest, CloseRequestIsVetoableAndDestructionIsReported) {
  WindowSpec decorated = config("closing", "closing");
  decorated.decorations = true;
  auto window = open(decorated);
  ASSERT_TRUE(window);
  std::string xid;
  ASSERT_TRUE(pump_until([&] { return !(xid = xid_of("closing")).empty(); }));

  host.veto_close = true;
  testing::request_wm_close(std::stoul(xid));
  ASSERT_TRUE(pump_until([&] { return host.saw("closing", WindowEventKind::CloseRequested); }));
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_FALSE(host.saw("closing", WindowEventKind::Destroyed));
  EXPECT_TRUE(window->is_visible().value_or(false));

  host.veto_close = false;
  testing::request_wm_close(std::stoul(xid));
  ASSERT_TRUE(pump_until([&] { return host.saw("closing", WindowEventKind::Destroyed); }));
  EXPECT_EQ(window->is_visible().error(), "closing window destroyed");
  EXPECT_EQ(window->show().error(), "closing window destroyed");
}

TEST_F(GtkBackendTest, OwnedWindowHidesWhileItsOwnerIsMinimized) {
  auto owner = open(config("owner", "owner"));
  auto owned = open(config("owned", "owned"));
  ASSERT_TRUE(owner && owned);
  ASSERT_TRUE(owned->set_owner(*owner));
  std::string xid;
  ASSERT_TRUE(pump_until([&] { return !(xid = xid_of("owner")).empty(); }));
  ASSERT_TRUE(pump_until([&] { return !xid_of("owned").empty(); }));
  std::string transient;
  EXPECT_TRUE(pump_until(
      [&] {
        transient = run_tool({"xprop", "-id", xid_of("owned"), "WM_TRANSIENT_FOR"});
        return transient.find("window id") != std::string::npos;
      },
      10s))
      << transient;

  run_tool({"xdotool", "windowminimize", xid});
  ASSERT_TRUE(pump_until([&] { return owner->is_minimized().value_or(false); }));
  EXPECT_TRUE(pump_until([&] { return !owned->is_visible().value_or(true); }));

  ASSERT_TRUE(owner->unminimize());
  ASSERT_TRUE(pump_until([&] { return !owner->is_minimized().value_or(true); }));
  EXPECT_TRUE(pump_until([&] { return owned->is_visible().value_or(false); }));

  // Destroyed with its owner.
  testing::request_wm_close(std::stoul(xid));
  EXPECT_TRUE(pump_until([&] { return host.saw("owned", WindowEventKind::Destroyed); }));
  EXPECT_TRUE(host.saw("owner", WindowEventKind::Destroyed));
}

TEST_F(GtkBackendTest, IgnoringCursorEventsLetsClicksThrough) {
  auto window = open_at_origin("through");
  ASSERT_TRUE(window);
  run_tool({"xdotool", "mousemove", "150", "100", "click", "1"});
  ASSERT_TRUE(pump_until([&] { return clicks() == 1; }));

  ASSERT_TRUE(window->set_ignore_cursor_events(true));
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "151", "100", "click", "1"});
  ASSERT_TRUE(window->set_ignore_cursor_events(false));
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "152", "100", "click", "1"});
  ASSERT_TRUE(pump_until([&] { return clicks() == 2; }));
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_EQ(clicks(), 2);
}

// An input region takes clicks only inside its rectangles; a shape shows only them (what a desktop
// without a compositing manager needs), and none gives the whole window back.
TEST_F(GtkBackendTest, InputRegionAndShapeHoldOnlyTheirRectangles) {
  auto window = open_at_origin("shaped");
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_input_region(std::vector<Rect>{{{100, 80}, {60, 40}}}));
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "150", "100", "click", "1"});
  ASSERT_TRUE(pump_until([&] { return clicks() == 1; }));
  run_tool({"xdotool", "mousemove", "170", "100", "click", "1"});
  run_tool({"xdotool", "mousemove", "150", "70", "click", "1"});
  for (int i = 0; i < 50; ++i) pump();
  EXPECT_EQ(clicks(), 1);
  ASSERT_TRUE(window->set_input_region(std::nullopt));
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "170", "100", "click", "1"});
  EXPECT_TRUE(pump_until([&] { return clicks() == 2; }));

  ASSERT_TRUE(window->set_shape(std::vector<Rect>{{{10, 20}, {30, 40}}, {{50, 20}, {5, 5}}}));
  std::string shape;
  EXPECT_TRUE(pump_until([&] {
    shape = run_tool({"xwininfo", "-shape", "-name", "shaped"});
    // The two rectangles' extents.
    return shape.find("Window shape extents:  45x40+10+20") != std::string::npos;
  })) << shape;
  ASSERT_TRUE(window->set_shape(std::nullopt));
  EXPECT_TRUE(pump_until([&] {
    shape = run_tool({"xwininfo", "-shape", "-name", "shaped"});
    return shape.find("No window shape defined") != std::string::npos;
  })) << shape;
}

TEST_F(GtkBackendTest, CursorPositionFromAnyThread) {
  run_tool({"xdotool", "mousemove", "321", "123"});
  Result<Position> from_main = backend().cursor_position();
  Result<Position> from_worker = fail("not read");
  std::thread([&] { from_worker = backend().cursor_position(); }).join();
  EXPECT_EQ(from_main, (Position{321, 123}));
  EXPECT_EQ(from_worker, (Position{321, 123}));
}

TEST_F(GtkBackendTest, RunCallsReadyOnTheLoopAndQuitsWithTheCode) {
  std::atomic<bool> posted_ran{false};
  bool ready_on_main = false;
  bool worker_on_main = true;
  int code = backend().run([&] {
    ready_on_main = backend().on_main_thread();
    std::thread([&] {
      worker_on_main = backend().on_main_thread();
      backend().post([&] {
        posted_ran = backend().on_main_thread();
        EXPECT_TRUE(backend().quit(7));
      });
    }).detach();
  });
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(ready_on_main);
  EXPECT_FALSE(worker_on_main);
  EXPECT_TRUE(posted_ran);
  EXPECT_FALSE(backend().quit(1));
}

TEST_F(GtkBackendTest, TrayCheckMarkFollowsTheProgramNotTheClick) {
  TraySpec tray_spec;
  tray_spec.icon = RgbaImage{2, 2, std::vector<std::uint8_t>(16, 200)};
  tray_spec.tooltip = "Nuvel Pet";
  tray_spec.items = {TrayMenuItem::item("menu", "主菜单"), TrayMenuItem::separator_item(),
                     TrayMenuItem::check("top", "置顶显示", true)};
  std::vector<std::string> clicks;
  auto tray = IndicatorTray::create(tray_spec, *backend().system().runtime_dir(), "nuvel-gtk-test",
                                    [&](const std::string& id) { clicks.push_back(id); });
  ASSERT_TRUE(tray) << tray.error();
  // The indicator host reads the icon from a PNG in the private runtime folder: one file, whatever
  // the number of runs.
  const std::filesystem::path folder = *backend().system().runtime_dir();
  ASSERT_TRUE(
      IndicatorTray::create(tray_spec, folder, "nuvel-gtk-test", [](const std::string&) {}));
  std::vector<std::string> icons;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("tray")) {
      icons.push_back(entry.path().filename().string());
    }
  }
  EXPECT_EQ(icons, std::vector<std::string>{"tray.png"});
  std::ifstream icon(folder / "tray.png", std::ios::binary);
  std::string signature(8, '\0');
  icon.read(signature.data(), 8);
  EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
  GList* items = gtk_container_get_children(GTK_CONTAINER((*tray)->menu()));
  ASSERT_EQ(g_list_length(items), 3u);
  auto* top = GTK_CHECK_MENU_ITEM(g_list_nth_data(items, 2));
  g_list_free(items);

  gtk_menu_item_activate(GTK_MENU_ITEM(top));
  EXPECT_EQ(clicks, std::vector<std::string>{"top"});
  EXPECT_TRUE(gtk_check_menu_item_get_active(top));

  ASSERT_TRUE((*tray)->set_checked("top", false));
  EXPECT_FALSE(gtk_check_menu_item_get_active(top));
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_FALSE((*tray)->set_checked("menu", true));
}

int gdk_criticals = 0;

void count_gdk_critical(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  ++gdk_criticals;
  std::fprintf(stderr, "Gdk-CRITICAL: %s\n", message);
}

// The number of client windows docked in the trayer panel.
int trayer_clients() {
  std::string panels = run_tool({"xdotool", "search", "--class", "trayer"});
  int clients = 0;
  std::istringstream ids(panels);
  for (std::string id; ids >> id;) {
    std::string tree = run_tool({"xwininfo", "-id", id, "-children"});
    if (auto at = tree.find(" child"); at != std::string::npos) {
      std::size_t start = tree.rfind('\n', at);
      clients += std::atoi(tree.c_str() + (start == std::string::npos ? 0 : start + 1));
    }
  }
  return clients;
}

TEST_F(GtkBackendTest, TrayIconDocksInAnXembedTrayWithoutGdkCriticals) {
  // No session bus, as the program runs where none is named: nothing hosts an indicator.
  std::optional<std::string> bus;
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) bus = address;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  std::string log = ::testing::TempDir() + "trayer-" + std::to_string(::getpid()) + ".log";
  testing::ChildProcess trayer({"trayer", "--edge", "top", "--align", "right"}, log);
  ASSERT_TRUE(pump_until([] {
    return !run_tool({"xdotool", "search", "--class", "trayer"}).empty();
  }));
  int before = trayer_clients();
  guint handler = g_log_set_handler("Gdk", G_LOG_LEVEL_CRITICAL, count_gdk_critical, nullptr);
  gdk_criticals = 0;

  TraySpec tray_spec;
  tray_spec.icon = RgbaImage{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
  tray_spec.tooltip = "Nuvel Pet";
  tray_spec.items = {TrayMenuItem::item("menu", "主菜单")};
  // The assertion does not come on every docking; a few in turn show it.
  for (int round = 0; round < 4; ++round) {
    auto tray = IndicatorTray::create(tray_spec, *backend().system().runtime_dir(),
                                      "nuvel-gtk-test", [](const std::string&) {});
    ASSERT_TRUE(tray) << tray.error();
    EXPECT_TRUE(pump_until([&] { return trayer_clients() > before; }, 20s))
        << "the icon never docked";
    pump_until([] { return false; }, 1s);
    (*tray)->remove();
    tray->reset();
    pump_until([&] { return trayer_clients() == before; }, 3s);
  }
  EXPECT_EQ(gdk_criticals, 0);

  g_log_remove_handler("Gdk", handler);
  if (bus) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

TEST_F(GtkBackendTest, StartDraggingMovesTheWindowWithTheHeldButton) {
  auto window = open(config("drag", "drag"));
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->set_position({100, 100}));
  ASSERT_TRUE(pump_until([&] {
    std::string info = run_tool({"xwininfo", "-name", "drag"});
    return info.find("Map State: IsViewable") != std::string::npos &&
           info.find("Absolute upper-left X:  100") != std::string::npos;
  }));
  EXPECT_FALSE(window->start_dragging()) << "no button is held yet";
  run_tool({"xdotool", "mousemove", "150", "150", "mousedown", "1"});
  ASSERT_TRUE(pump_until([&] {
    for (const json& message : host.messages) {
      if (message.value("kind", "") == "click") return true;
    }
    return false;
  }));
  ASSERT_TRUE(window->start_dragging());
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "250", "200"});
  for (int i = 0; i < 20; ++i) pump();
  run_tool({"xdotool", "mousemove", "350", "250", "mouseup", "1"});
  EXPECT_TRUE(pump_until([&] {
    return window->outer_position() == Result<Position>(Position{300, 200});
  })) << window->outer_position()->x
      << "," << window->outer_position()->y;
}
#else
// Under GDK_SCALE the window system works in logical pixels; the program sees physical ones.
TEST_F(GtkBackendTest, ScaledDesktopAnswersPhysicalPixels) {
  auto window = open(config("scaled", "scaled"));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->scale_factor(), 2.0);
  EXPECT_EQ(window->inner_size(), (Size{600, 400}));
  ASSERT_TRUE(window->set_position({200, 100}));
  ASSERT_TRUE(window->set_size({500, 300}));
  std::string info;
  EXPECT_TRUE(pump_until([&] {
    info = run_tool({"xwininfo", "-name", "scaled"});
    return info.find("Absolute upper-left X:  200") != std::string::npos &&
           info.find("Absolute upper-left Y:  100") != std::string::npos &&
           info.find("Width: 500") != std::string::npos &&
           info.find("Height: 300") != std::string::npos &&
           window->outer_position() == Position{200, 100} && window->inner_size() == Size{500, 300};
  })) << info;
  EXPECT_EQ(window->outer_position(), (Position{200, 100}));
  EXPECT_EQ(window->inner_size(), (Size{500, 300}));
  // Odd physical values have no logical pixel: the nearest one below is taken and reported.
  ASSERT_TRUE(window->set_position({201, 101}));
  EXPECT_EQ(window->outer_position(), (Position{200, 100}));
  auto monitor = window->current_monitor();
  ASSERT_TRUE(monitor && monitor->has_value());
  EXPECT_EQ((*monitor)->scale_factor, 2.0);
  EXPECT_EQ((*monitor)->size, (Size{1280, 800}));
  run_tool({"xdotool", "mousemove", "333", "222"});
  EXPECT_EQ(backend().cursor_position(), (Position{333, 222}));
}
#endif

}  // namespace
}  // namespace nuvel::fw::gtk

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new nuvel::fw::gtk::XEnvironment());
  return RUN_ALL_TESTS();
}
