/*
 * Exercises HeadlessBackend through App and Window calls and checks the state, operation log and
 * events it keeps. Tests of the backend build a Harness, register handlers on its builder, call
 * start(), and then act either through a Window or through the backend's inject functions. Window
 * calls reach the log at once, while the events they cause wait for run_pending(); injected events
 * reach the handler directly. The last test needs no app and checks HeadlessSystem alone.
 */
#include "framework/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <thread>

#include "framework/app.h"

namespace nuvel::fw {
namespace {

// Width and height are logical units: at monitor scale 1.5 this window is 300 by 150 physical
// pixels.
WindowSpec config(std::string label, bool visible = false) {
  WindowSpec window;
  window.label = std::move(label);
  window.width = 200;
  window.height = 100;
  window.visible = visible;
  window.decorations = false;
  return window;
}

// Owns one app on two monitors that sit side by side: m0 covers x from 0 to 1919, m1 from 1920 to
// 3199. Both use the same scale factor. Handlers must be registered on `builder` before start(),
// which moves it away.
struct Harness {
  explicit Harness(std::vector<WindowSpec> windows, double scale = 1.0) {
    auto owned = std::make_unique<HeadlessBackend>();
    // Taken before the move below, which leaves `owned` null.
    backend = owned.get();
    Monitor monitor;
    monitor.name = "m0";
    monitor.size = {1920, 1080};
    monitor.scale_factor = scale;
    // The work area is 40 pixels shorter than the monitor, so a centred window shows which of the
    // two heights was used.
    monitor.work_area = {{0, 0}, {1920, 1040}};
    Monitor right = monitor;
    right.name = "m1";
    right.position = {1920, 0};
    right.work_area = {{1920, 0}, {1280, 1000}};
    right.size = {1280, 1024};
    // The monitors must be in place before the app starts, because windows take their starting
    // size and position from them.
    backend->set_monitors({monitor, right});
    builder.emplace(std::move(owned));
    context.windows = std::move(windows);
  }

  // Builds and runs the app, moving `builder` and `context` out, so it can be called once per
  // harness. The run hands control back with kStillRunning instead of blocking, and the test then
  // drives the backend itself.
  App& start() {
    auto built = build_app(std::move(*builder), std::move(context));
    EXPECT_TRUE(built.has_value()) << built.error();
    app = std::move(*built);
    auto code = run_app(*app);
    // A failed run counts as code 0 here and is compared like an ordinary exit code.
    EXPECT_EQ(code.value_or(0), HeadlessBackend::kStillRunning);
    return *app;
  }

  // Borrowed: ownership goes to the builder and then on to the app, so the pointer must not
  // outlive the harness.
  HeadlessBackend* backend;
  // Optional because it can be made only in the constructor body, once the backend has its
  // monitors.
  std::optional<AppBuilder> builder;
  AppContext context;
  std::unique_ptr<App> app;
};

// A window without `center` starts at the origin, and a centred one is placed by its physical size
// within the work area.
TEST(HeadlessBackend, WindowsStartFromTheirSpecAtTheMonitorScale) {
  WindowSpec centred = config("update");
  centred.center = true;
  Harness harness({config("pet", true), centred}, 1.5);
  harness.start();

  auto pet = harness.backend->window("pet");
  ASSERT_TRUE(pet);
  EXPECT_TRUE(pet->visible);
  EXPECT_EQ(pet->inner_size, (Size{300, 150}));
  EXPECT_EQ(pet->outer_position, (Position{0, 0}));
  EXPECT_EQ(pet->scale_factor, 1.5);

  auto update = harness.backend->window("update");
  ASSERT_TRUE(update);
  EXPECT_FALSE(update->visible);
  // This gives (810, 445); using the full monitor height of 1080 would give a y of 465.
  EXPECT_EQ(update->outer_position, (Position{(1920 - 300) / 2, (1040 - 150) / 2}));
}

// The log records calls, while events record changes, so the two lists differ in length for the
// same three calls.
TEST(HeadlessBackend, LogsOperationsInCallOrderAndQueuesGeometryEvents) {
  Harness harness({config("chat")});
  std::vector<std::string> seen;
  harness.builder->set_window_event_handler([&](App&, const Window& window, WindowEvent& event) {
    seen.push_back(window.label() + (event.kind == WindowEventKind::Moved ? " moved" : " other"));
  });
  App& app = harness.start();
  Window chat = *app.find_window("chat");

  ASSERT_TRUE(chat.set_size({560, 380}));
  ASSERT_TRUE(chat.set_position({10, 20}));
  ASSERT_TRUE(chat.set_position({10, 20}));
  EXPECT_EQ(
      harness.backend->operations("chat"),
      (std::vector<std::string>{"set_size 560 380", "set_position 10 20", "set_position 10 20"}));
  // The setters have returned without entering the handler; its events are still queued.
  EXPECT_TRUE(seen.empty());
  harness.backend->run_pending();
  // One resize and one move: the repeated position changed nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"chat other", "chat moved"}));
  EXPECT_EQ(chat.outer_position().value(), (Position{10, 20}));
}

// An injected failure is used up by the first matching call. That call reports the given text and
// leaves the position at the origin, and repeating it then works.
TEST(HeadlessBackend, InjectedFailureHitsTheNextCallOnlyAndChangesNothing) {
  Harness harness({config("chat")});
  App& app = harness.start();
  Window chat = *app.find_window("chat");
  harness.backend->fail_next("chat", "set_position", "move refused");

  auto first = chat.set_position({5, 5});
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "move refused");
  EXPECT_EQ(chat.outer_position().value(), (Position{0, 0}));
  EXPECT_TRUE(chat.set_position({5, 5}));
  EXPECT_EQ(chat.outer_position().value(), (Position{5, 5}));
}

// The answer is nested: the call itself succeeds, and the optional inside is empty when no monitor
// holds the window's centre.
TEST(HeadlessBackend, CurrentMonitorFollowsTheWindowCentreOrThePin) {
  Harness harness({config("pet")});
  App& app = harness.start();
  Window pet = *app.find_window("pet");

  EXPECT_EQ(pet.current_monitor().value()->name, "m0");
  ASSERT_TRUE(pet.set_position({1900, 10}));  // centre at x = 2000
  EXPECT_EQ(pet.current_monitor().value()->name, "m1");
  // The centre is now at x = -4900, left of both monitors.
  ASSERT_TRUE(pet.set_position({-5000, 0}));
  EXPECT_FALSE(pet.current_monitor().value().has_value());
  // The index refers to the list given to set_monitors(). The pin wins although the window is
  // still off every monitor.
  harness.backend->pin_monitor("pet", 0);
  EXPECT_EQ(pet.current_monitor().value()->name, "m0");
}

// inject_close_requested() answers whether the window stayed open: true for the vetoed "settings",
// false for "pet".
TEST(HeadlessBackend, UnvetoedCloseDestroysTheWindowAndTheWindowsItOwns) {
  Harness harness({config("pet"), config("chat"), config("settings")});
  std::vector<std::string> destroyed;
  harness.builder->set_window_event_handler([&](App&, const Window& window, WindowEvent& event) {
    if (event.kind == WindowEventKind::CloseRequested && window.label() == "settings")
      event.keep_open();
    if (event.kind == WindowEventKind::Destroyed) destroyed.push_back(window.label());
  });
  App& app = harness.start();
  // Ownership is set after the start because both windows must exist to be found.
  ASSERT_TRUE(app.find_window("chat")->set_owner(*app.find_window("pet")));

  EXPECT_TRUE(harness.backend->inject_close_requested("settings"));
  EXPECT_TRUE(app.find_window("settings"));
  EXPECT_FALSE(harness.backend->inject_close_requested("pet"));
  // The owned window goes before its owner.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"chat", "pet"}));
  EXPECT_FALSE(app.find_window("pet"));
  EXPECT_FALSE(app.find_window("chat"));
  // The backend still keeps its record of the destroyed window, though the app no longer finds it.
  EXPECT_TRUE(harness.backend->window("chat")->destroyed);
}

// A setter called on a worker is queued and has no effect until the main thread runs its tasks.
TEST(HeadlessBackend, PostedTasksRunOnlyOnTheMainThread) {
  Harness harness({config("pet")});
  App& app = harness.start();
  Window pet = *app.find_window("pet");
  // Starts as true so that the check below fails unless the worker really wrote its answer.
  bool worker_on_main = true;
  std::thread worker([&] {
    worker_on_main = app.on_main_thread();
    EXPECT_TRUE(pet.set_ignore_cursor_events(true));  // posted: answers success at once
  });
  // The join orders the worker's write before the reads below.
  worker.join();
  EXPECT_FALSE(worker_on_main);
  EXPECT_TRUE(app.on_main_thread());
  EXPECT_FALSE(harness.backend->window("pet")->ignore_cursor_events);
  // The count is the number of tasks run: just the one posted by the worker.
  EXPECT_EQ(harness.backend->run_pending(), 1u);
  EXPECT_TRUE(harness.backend->window("pet")->ignore_cursor_events);
}

// run_until() serves the queue while it waits, so the three emits arrive without a run_pending()
// call. Payloads are JSON text, so the last one reads "2".
TEST(HeadlessBackend, RunUntilServesTasksQueuedByAnotherThread) {
  Harness harness({config("pet")});
  App& app = harness.start();
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) (void)app.emit_to_all("tick", JsonText::of(nlohmann::json(i)));
  });
  EXPECT_TRUE(
      harness.backend->run_until([&] { return harness.backend->emitted("tick").size() == 3; }));
  worker.join();
  EXPECT_EQ(harness.backend->emitted("tick")[2].payload, "2");
}

// The handler reads size and scale back from the window while the event is being delivered, so it
// must already see the new values. Each entry holds label, event kind, width and scale, with 0
// standing for a failed read.
TEST(HeadlessBackend, InjectedEventsUpdateTheStateFirst) {
  WindowSpec decorated = config("settings", true);
  decorated.decorations = true;
  Harness harness({config("pet", true), decorated});
  // The extents are totals added to the inner size of a decorated window: 300 by 400 becomes 302
  // by 430.
  harness.backend->set_frame_extents({2, 30});
  std::vector<std::string> seen;
  harness.builder->set_window_event_handler([&](App&, const Window& window, WindowEvent& event) {
    auto size = window.inner_size();
    auto scale = window.scale_factor();
    seen.push_back(window.label() + " " + std::to_string(static_cast<int>(event.kind)) + " " +
                   std::to_string(size ? size->width : 0) + " " +
                   std::to_string(scale ? *scale : 0));
  });
  harness.start();

  harness.backend->inject_scale_changed("pet", 1.25, {250, 125});
  harness.backend->inject_resized("settings", {300, 400});
  harness.backend->inject_focus("settings", true);
  EXPECT_EQ(seen, (std::vector<std::string>{"pet 4 250 1.250000", "settings 2 300 1.000000",
                                            "settings 5 300 1.000000"}));
  EXPECT_EQ(harness.backend->window("settings")->outer_size, (Size{302, 430}));
  EXPECT_TRUE(harness.backend->window("settings")->focused);
  EXPECT_FALSE(harness.backend->window("pet")->focused);
}

// The log holds the three Window calls in order but not set_minimized(), which acts on the backend
// directly.
TEST(HeadlessBackend, MinimizedWindowsComeBackWithUnminimize) {
  Harness harness({config("settings")});
  App& app = harness.start();
  Window settings = *app.find_window("settings");
  harness.backend->set_minimized("settings", true);
  EXPECT_TRUE(settings.is_minimized().value());
  ASSERT_TRUE(settings.unminimize());
  ASSERT_TRUE(settings.show());
  ASSERT_TRUE(settings.set_focus());
  EXPECT_FALSE(settings.is_minimized().value());
  EXPECT_TRUE(settings.is_visible().value());
  EXPECT_TRUE(harness.backend->window("settings")->focused);
  EXPECT_EQ(harness.backend->operations("settings"),
            (std::vector<std::string>{"unminimize", "show", "set_focus"}));
}

// click_tray() answers whether the click was accepted. The refused click leaves nothing in the
// tray log, and the accepted one leaves the check mark at the app's own value.
TEST(HeadlessBackend, TrayKeepsItsItemsInOrderWithoutFlippingMarks) {
  Harness harness({config("pet")});
  App& app = harness.start();
  TraySpec menu;
  menu.items = {TrayMenuItem::item("toggle", "隐藏"), TrayMenuItem::separator_item(),
                TrayMenuItem::check("topmost", "置顶", false)};
  menu.items[0].enabled = false;
  ASSERT_TRUE(app.create_tray(menu, nullptr));

  EXPECT_FALSE(harness.backend->click_tray("toggle"));  // disabled
  EXPECT_TRUE(harness.backend->click_tray("topmost"));
  auto items = harness.backend->tray_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, "隐藏");
  EXPECT_TRUE(items[1].separator);
  EXPECT_EQ(items[2].checked, false);
  // The framework re-applies its own flag after the click.
  EXPECT_EQ(harness.backend->tray_operations(),
            (std::vector<std::string>{"set_checked topmost false"}));
}

// A refused URL is not recorded, so the list holds just the second one.
TEST(HeadlessSystem, RecordsUrlsAndInjectedFailures) {
  HeadlessSystem system;
  system.fail_next_open_url("no browser");
  auto refused = system.open_url("https://a.example/");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no browser");
  EXPECT_TRUE(system.open_url("https://b.example/"));
  EXPECT_EQ(system.opened_urls(), (std::vector<std::string>{"https://b.example/"}));
  EXPECT_TRUE(system.user_config_dir().string().starts_with("/nonexistent/"));
}

}  // namespace
}  // namespace nuvel::fw
