/*
 * Drives an application on a headless backend, from registration on the builder through window
 * creation, setup and exit to window operations and events. A test fills the builder and context
 * first, then start() runs the app and hands back the App. The backend logs operations and emitted
 * events, and can inject events and failures. Work that another thread posts stays queued until
 * the test thread calls run_pending() or run_until(), so many tests check the logs both before and
 * after that call.
 */
#include "framework/app.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/framework/app_harness.h"

namespace nuvel::fw {
namespace {

using testing::start;

struct Counter {
  int value = 0;
};
struct Other {};

TEST(StateRegistry, AnswersTheVeryObjectRegisteredOnAnyThread) {
  HeadlessApp harness;
  auto counter = std::make_shared<Counter>();
  ASSERT_TRUE(harness.builder().register_state(counter));
  ASSERT_TRUE(harness.builder().register_state(std::make_shared<Other>()));
  App& app = start(harness);

  EXPECT_EQ(&app.state<Counter>(), counter.get());
  Counter* seen_elsewhere = nullptr;
  // join() ends the thread before seen_elsewhere is read, so the plain pointer needs no lock.
  std::thread([&] { seen_elsewhere = app.try_state<Counter>(); }).join();
  EXPECT_EQ(seen_elsewhere, counter.get());
  EXPECT_EQ(app.try_state<int>(), nullptr);
}

TEST(StateRegistry, RefusesASecondObjectOfTheSameType) {
  HeadlessApp harness;
  auto first = std::make_shared<Counter>();
  ASSERT_TRUE(harness.builder().register_state(first));
  auto second = harness.builder().register_state(std::make_shared<Counter>());
  ASSERT_FALSE(second);
  // Only the bare type name is searched for, so a spelling qualified with namespaces passes too.
  EXPECT_NE(second.error().find("Counter"), std::string::npos) << second.error();
  App& app = start(harness);
  EXPECT_EQ(&app.state<Counter>(), first.get());
}

// state() ends the process when nothing is registered, where try_state() answers null.
// EXPECT_DEATH runs the call in a child process and matches its stderr; the `.*` leaves room for
// namespaces before the type name.
TEST(StateRegistryDeath, MissingStateAborts) {
  HeadlessApp harness;
  App& app = start(harness);
  EXPECT_DEATH(app.state<Counter>(), "no state registered for .*Counter");
}

class RecordingPlugin final : public Plugin {
 public:
  explicit RecordingPlugin(std::vector<std::string>& log) : log_(log) {}
  std::string name() const override { return "rec"; }
  Status setup(App& app) override {
    log_.push_back(std::string("plugin sees chat: ") + (app.find_window("chat") ? "yes" : "no"));
    return {};
  }
  void invoke(CommandRequest& request, std::string_view command) override {
    request.resolve(JsonText::of(nlohmann::json(std::string(command))));
  }

 private:
  // Borrowed from the test, so the log has to be alive whenever setup() runs.
  std::vector<std::string>& log_;
};

TEST(RunApp, CreatesWindowsInOrderThenPluginSetupThenTheHook) {
  HeadlessApp harness({"pet", "chat", "settings"});
  std::vector<std::string> log;
  harness.builder().register_plugin(std::make_unique<RecordingPlugin>(log));
  harness.builder().set_setup_hook([&](App& app) -> Status {
    log.push_back("hook");
    EXPECT_TRUE(app.on_main_thread());
    return {};
  });
  App& app = start(harness);

  // The order shows in the log: the plugin could already find chat, and its entry stands before
  // the hook's.
  EXPECT_EQ(log, (std::vector<std::string>{"plugin sees chat: yes", "hook"}));
  for (const char* label : {"pet", "chat", "settings"}) {
    auto window = app.find_window(label);
    ASSERT_TRUE(window) << label;
    EXPECT_EQ(window->label(), label);
  }
  // Lookup compares the whole label, so a different case or a trailing space finds nothing.
  EXPECT_FALSE(app.find_window("Pet"));
  EXPECT_FALSE(app.find_window("pet "));
}

TEST(RunApp, NoWindowExistsBeforeTheLoopRuns) {
  HeadlessApp harness;
  // Building and running are called separately here so that the state between them can be checked:
  // neither the app nor the backend has the window yet.
  auto built = build_app(std::move(harness.builder()), std::move(harness.context()));
  ASSERT_TRUE(built);
  EXPECT_FALSE((*built)->find_window("pet"));
  EXPECT_FALSE(harness.backend().window("pet"));
  ASSERT_TRUE(run_app(**built));
  EXPECT_TRUE((*built)->find_window("pet"));
  EXPECT_FALSE(run_app(**built));  // once per app
}

// Both labels are refused by build_app, so no window has been created when the error comes back.
TEST(BuildApp, RefusesDuplicateOrEmptyWindowLabels) {
  HeadlessApp duplicate({"pet", "pet"});
  auto built = build_app(std::move(duplicate.builder()), std::move(duplicate.context()));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "duplicate window label pet");
  HeadlessApp empty({""});
  EXPECT_FALSE(build_app(std::move(empty.builder()), std::move(empty.context())));
}

TEST(RunAppDeath, SetupHookErrorIsFatal) {
  HeadlessApp harness;
  harness.builder().set_setup_hook([](App&) -> Status { return fail("chat 窗口未预创建"); });
  // The process itself exits with code 1 instead of returning an error, so the abort inside
  // start() is not what ends it. The brackets are escaped because the expected text is a regular
  // expression.
  EXPECT_EXIT(start(harness), ::testing::ExitedWithCode(1),
              "\\[framework\\] setup failed: chat 窗口未预创建");
}

TEST(RunAppDeath, WindowCreationErrorIsFatalBeforeTheHook) {
  HeadlessApp harness;
  // Has to be set before start(), since that is where the windows are created.
  harness.backend().fail_next("chat", "create_window", "no display");
  harness.builder().set_setup_hook([](App&) -> Status {
    std::fputs("hook ran\n", stderr);
    return {};
  });
  // The `$` makes the message the last thing on stderr. A hook that still ran after the failure
  // would add its own line and break the match.
  EXPECT_EXIT(start(harness), ::testing::ExitedWithCode(1),
              "setup failed: window chat: no display\n$");
}

TEST(ExitApp, HandsTheCodeToTheLoop) {
  HeadlessApp harness;
  App& app = start(harness);
  // No exit yet is an empty value, which differs from exit code 0. That is why this test exits
  // with 0.
  EXPECT_FALSE(harness.backend().exit_code());
  app.exit_app(0);
  EXPECT_EQ(harness.backend().exit_code(), 0);
  EXPECT_FALSE(harness.backend().torn_down());
}

TEST(ExitApp, FromAnotherThreadIsPostedToTheLoop) {
  HeadlessApp harness;
  App& app = start(harness);
  std::thread([&] { app.exit_app(3); }).join();
  // The posting thread has already ended, yet the code is still empty: the exit takes effect when
  // the loop runs the posted work.
  EXPECT_FALSE(harness.backend().exit_code());
  harness.backend().run_pending();
  EXPECT_EQ(harness.backend().exit_code(), 3);
}

TEST(ExitApp, DuringSetupEndsTheRunWithThatCode) {
  HeadlessApp harness;
  harness.builder().set_setup_hook([](App& app) -> Status {
    app.exit_app(4);
    return {};
  });
  auto built = build_app(std::move(harness.builder()), std::move(harness.context()));
  ASSERT_TRUE(built);
  // run_app is called directly because its result carries the exit code. The hook reports success,
  // so the 4 can only come from exit_app.
  EXPECT_EQ(run_app(**built).value(), 4);
}

TEST(ExitAppDeath, UndeliverableExitEndsTheProcessWithTheCode) {
  HeadlessApp harness;
  App& app = start(harness);
  harness.backend().set_quit_fails(true);
  // When the loop refuses to quit, exit_app ends the process itself. If it returned instead, the
  // block would exit with 0 and miss the expected 7.
  EXPECT_EXIT(
      {
        app.exit_app(7);
        std::fputs("still running\n", stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "the loop did not take the exit");
}

TEST(Window, OperationsFromAnotherThreadArePostedQueriesAnswerDirectly) {
  HeadlessApp harness;
  App& app = start(harness);
  Window pet = *app.find_window("pet");
  Status posted;
  // Starts as an error, so a worker that never asked for the size could not pass the check below.
  Result<Size> size = fail("not asked");
  std::thread([&] {
    posted = pet.set_position({40, 50});
    size = pet.inner_size();
  }).join();
  // Success from another thread means that the operation was accepted, not that it was done: the
  // backend's log stays empty until run_pending().
  EXPECT_TRUE(posted);
  EXPECT_EQ(size.value(), (Size{100, 100}));
  EXPECT_TRUE(harness.backend().operations("pet").empty());
  harness.backend().run_pending();
  EXPECT_EQ(harness.backend().operations("pet"), (std::vector<std::string>{"set_position 40 50"}));
}

TEST(Window, ManyThreadsOperatingAtOnceAreAllServedByTheLoop) {
  HeadlessApp harness({"pet"});
  // With geometry events off, the page's count at the end holds the emits alone: 4 threads times
  // 200 gives 800.
  harness.backend().set_geometry_events(false);
  App& app = start(harness);
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop variable changes while the thread runs; `app` outlives the
    // threads and is shared.
    workers.emplace_back([&app, t] {
      Window pet = *app.find_window("pet");
      for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(pet.set_position({t, i}));
        EXPECT_TRUE(pet.outer_position());
        EXPECT_TRUE(app.emit_to_all("global-mouse", JsonText::of(nlohmann::json{{"x", i}})));
      }
    });
  }
  auto& backend = harness.backend();
  // The loop runs while the workers are still posting. Joining comes after both logs have reached
  // 800, and the last run_pending() drains what may be left before the page's events are counted.
  EXPECT_TRUE(backend.run_until([&] {
    return backend.operations("pet").size() == kThreads * kEach &&
           backend.emitted("global-mouse").size() == kThreads * kEach;
  }));
  for (auto& worker : workers) worker.join();
  backend.run_pending();
  EXPECT_EQ(backend.received_events("pet").size(), std::size_t{kThreads * kEach});
}

TEST(Window, AfterDestructionEveryCallFails) {
  HeadlessApp harness;
  App& app = start(harness);
  // This handle is kept past the end of its window. Calls through it then fail with the label in
  // the text, and so does passing it as an owner, where the error names chat and not pet. None of
  // them reaches the backend.
  Window chat = *app.find_window("chat");
  harness.backend().inject_destroyed("chat");

  EXPECT_EQ(chat.show().error(), "chat window destroyed");
  EXPECT_EQ(chat.outer_position().error(), "chat window destroyed");
  EXPECT_EQ(app.find_window("pet")->set_owner(chat).error(), "chat window destroyed");
  EXPECT_FALSE(app.find_window("chat"));
  EXPECT_TRUE(harness.backend().operations("chat").empty());
}

TEST(Window, AlwaysOnTopStartsFromTheConfigAndEachChangeIsReportedOnce) {
  HeadlessApp harness({"pet"});
  harness.context().windows[0].always_on_top = true;
  std::vector<bool> reported;
  harness.builder().set_window_event_handler([&](App&, const Window& window, WindowEvent& event) {
    if (event.kind != WindowEventKind::AlwaysOnTopChanged) return;
    // The handler already reads the new state.
    EXPECT_EQ(window.is_always_on_top(), event.always_on_top);
    reported.push_back(event.always_on_top);
  });
  App& app = start(harness);
  Window pet = *app.find_window("pet");
  EXPECT_EQ(pet.is_always_on_top(), true);

  // The state starts as true, so of these four calls only the second and the last change it, which
  // gives the reports false and true.
  for (bool on_top : {true, false, false, true}) ASSERT_TRUE(pet.set_always_on_top(on_top));
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
  EXPECT_TRUE(harness.backend().window("pet")->always_on_top);

  // A refused change is no change.
  harness.backend().fail_next("pet", "set_always_on_top", "no window manager");
  EXPECT_FALSE(pet.set_always_on_top(false));
  EXPECT_EQ(pet.is_always_on_top(), true);
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
}

// Two values are kept apart: the state asked for, which is_always_on_top() answers, and the one on
// the backend window, which `above` reads. The window is kept on top only while the first is true
// and no yield is on, so true during a yield reads as true from the handle and false from the
// backend.
TEST(Window, AYieldedWindowIsNotKeptAboveButKeepsItsStateForWhenTheYieldEnds) {
  HeadlessApp harness({"pet"});
  harness.context().windows[0].always_on_top = true;
  App& app = start(harness);
  Window pet = *app.find_window("pet");
  auto above = [&] { return harness.backend().window("pet")->always_on_top; };

  ASSERT_TRUE(pet.yield_always_on_top(true));
  EXPECT_FALSE(above());
  EXPECT_EQ(pet.is_always_on_top(), true);

  // Changes while yielded hold once the yield ends.
  ASSERT_TRUE(pet.set_always_on_top(false));
  ASSERT_TRUE(pet.set_always_on_top(true));
  EXPECT_FALSE(above());
  ASSERT_TRUE(pet.yield_always_on_top(false));
  EXPECT_TRUE(above());

  ASSERT_TRUE(pet.yield_always_on_top(true));
  ASSERT_TRUE(pet.set_always_on_top(false));
  ASSERT_TRUE(pet.yield_always_on_top(false));
  EXPECT_FALSE(above());
  EXPECT_EQ(pet.is_always_on_top(), false);

  // Asking again for the state it is in changes nothing on the window.
  harness.backend().clear_logs();
  ASSERT_TRUE(pet.yield_always_on_top(false));
  EXPECT_TRUE(harness.backend().operations("pet").empty());
}

TEST(Window, OwnerIsSetOnTheBackend) {
  HeadlessApp harness;
  App& app = start(harness);
  ASSERT_TRUE(app.find_window("chat")->set_owner(*app.find_window("pet")));
  // The owner was passed as a window handle and is recorded by its label.
  EXPECT_EQ(harness.backend().window("chat")->owner, "pet");
}

TEST(WindowEvents, ReachTheHandlerWithTheWindowAndCanVetoAClose) {
  HeadlessApp harness;
  std::vector<std::string> seen;
  harness.builder().set_window_event_handler([&](App&, const Window& window, WindowEvent& event) {
    // The numbers in the expected list are the enum's values: 0 is CloseRequested, and 1 is the
    // report that follows when a close goes through.
    seen.push_back(window.label() + " " + std::to_string(static_cast<int>(event.kind)));
    if (event.kind == WindowEventKind::CloseRequested && window.label() == "settings") {
      event.keep_open();
      EXPECT_TRUE(window.hide());
    }
  });
  App& app = start(harness);
  ASSERT_TRUE(app.find_window("settings")->show());

  // The result tells whether the window stayed open. The handler vetoes the close for settings and
  // hides the window instead, while chat closes and is gone.
  EXPECT_TRUE(harness.backend().inject_close_requested("settings"));
  EXPECT_FALSE(harness.backend().window("settings")->visible);
  EXPECT_TRUE(app.find_window("settings"));
  EXPECT_FALSE(harness.backend().inject_close_requested("chat"));
  harness.backend().inject_destroyed("chat");  // a second report of the same end is dropped
  EXPECT_EQ(seen, (std::vector<std::string>{"settings 0", "chat 0", "chat 1"}));
}

TEST(WindowEvents, GeometryChangesAreAlsoToldToTheWindowsOwnPage) {
  HeadlessApp harness;
  App& app = start(harness);
  (void)app;
  harness.backend().inject_moved("pet", {-3, 7});
  harness.backend().inject_resized("pet", {640, 480});
  harness.backend().inject_scale_changed("pet", 1.25, {800, 600});
  WindowEvent work_area{WindowEventKind::WorkAreaChanged};
  // The work area begins 24 below the top of the monitor and is 744 high, so it ends at the
  // monitor's own 768.
  work_area.monitor = Monitor{"m", {0, 0}, {1024, 768}, 1.0, {{0, 24}, {1024, 744}}};
  harness.backend().inject_event("pet", work_area);
  // No monitor is set on this event, and the page then gets `null` as its payload.
  harness.backend().inject_event("pet", WindowEvent{WindowEventKind::WorkAreaChanged});

  std::vector<HeadlessEvent> expected = {
      {"fw:window:moved", "pet", R"({"x":-3,"y":7})"},
      {"fw:window:resized", "pet", R"({"height":480,"width":640})"},
      {"fw:window:scale-changed", "pet",
       R"({"scaleFactor":1.25,"size":{"height":600,"width":800}})"},
      {"fw:window:work-area-changed", "pet",
       R"({"name":"m","position":{"x":0,"y":0},"scaleFactor":1.0,"size":{"height":768,"width":1024},"workArea":{"position":{"x":0,"y":24},"size":{"height":744,"width":1024}}})"},
      {"fw:window:work-area-changed", "pet", "null"},
  };
  // emitted() without a name answers the events of every name, so equality also shows that nothing
  // else was sent.
  EXPECT_EQ(harness.backend().emitted(), expected);
  EXPECT_EQ(harness.backend().received_events("pet"), expected);
  EXPECT_TRUE(harness.backend().received_events("chat").empty());
}

}  // namespace
}  // namespace nuvel::fw
