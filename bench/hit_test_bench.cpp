// Cost of one hit-test pass, and how soon click-through follows the cursor onto an empty cell.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/headless/headless_app.h"
#include "pet_window/hit_test_pass.h"
#include "pet_window/hit_test_thread.h"

#ifdef NUVEL_BENCH_X11
#include <X11/Xlib.h>

#include "framework/gtk/x11_display.h"
#include "x_session.h"
#endif

namespace {

using namespace nuvel;
using namespace std::chrono_literals;

constexpr HitRect kPet{760, 320, 400, 400};

// The pet page's report: 96 x 100 cells, the character filling a column band in the middle.
HitMaskUpdate pet_report() {
  HitMaskUpdate update;
  update.cols = 96;
  update.rows = 100;
  update.data.assign(96 * 100, 0);
  for (std::uint32_t row = 0; row < 100; ++row) {
    for (std::uint32_t col = 32; col < 64; ++col) update.data[row * 96 + col] = 255;
  }
  update.win_rect = kPet;
  update.region_x = 0;
  update.region_y = 0;
  update.region_w = kPet.w;
  update.region_h = kPet.h;
  return update;
}

// Both windows visible, geometry known, requests counted.
class StillDesktop final : public HitTestDesktop {
 public:
  fw::Position cursor{kPet.x + 200, kPet.y + 200};
  int requests = 0;

  Result<fw::CursorReading> read_cursor() override { return fw::CursorReading{cursor}; }
  WindowPresence presence(std::string_view) override { return WindowPresence::Visible; }
  std::optional<HitRect> live_rect(std::string_view) override { return kPet; }
  bool request_click_through(std::string_view, bool) override {
    ++requests;
    return true;
  }
  void broadcast_cursor(fw::CursorReading reading) override { benchmark::DoNotOptimize(reading); }
  // The cursor watch the bench measures, as where windows take no input region.
  bool shapes_input() override { return false; }
  void reshape(std::string_view) override {}
};

// Decision and map reads alone, the cursor walking over the window.
void BM_PassInMemory(benchmark::State& state) {
  auto masks = std::make_shared<HitMaskMap>();
  masks->upsert(pet_report());
  HitMaskUpdate chat = pet_report();
  chat.label = "chat";
  chat.sticky = true;
  masks->upsert(std::move(chat));
  StillDesktop desktop;
  HitTestPass pass(desktop, masks, std::make_shared<ClickThroughLedger>());
  int step = 0;
  for (auto _ : state) {
    desktop.cursor = {kPet.x + (step++ * 7) % kPet.w, kPet.y + 150};
    pass.run();
  }
  state.counters["switches"] = benchmark::Counter(desktop.requests);
}
BENCHMARK(BM_PassInMemory);

struct HeadlessPet {
  fw::HeadlessApp harness{{"pet", "chat"}};
  std::shared_ptr<HitMaskMap> masks = std::make_shared<HitMaskMap>();

  HeadlessPet() {
    harness.context().windows[0].visible = true;
    harness.context().windows[0].width = kPet.w;
    harness.context().windows[0].height = kPet.h;
    harness.context().windows[0].center = true;
    if (!harness.builder().register_state(masks)) std::abort();
    if (!harness.start()) std::abort();
    masks->upsert(pet_report());
  }
};

// The same pass over the framework's window snapshot, with a resting cursor over the character.
void BM_PassOverHeadlessApp(benchmark::State& state) {
  HeadlessPet pet;
  auto ledger = std::make_shared<ClickThroughLedger>();
  AppHitTestDesktop desktop(pet.harness.app(), ledger);
  HitTestPass pass(desktop, pet.masks, ledger);
  const fw::HeadlessWindowState window = *pet.harness.backend().window("pet");
  pet.harness.backend().set_cursor(
      fw::Position{window.outer_position.x + 200, window.outer_position.y + 200});
  for (auto _ : state) pass.run();
  pet.harness.backend().clear_logs();
}
BENCHMARK(BM_PassOverHeadlessApp);

#ifdef NUVEL_BENCH_X11
// The floor under every pass on X11: one XQueryPointer round trip to the server, nothing else.
void BM_BareXQueryPointer(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  Window root = DefaultRootWindow(display);
  for (auto _ : state) {
    Window root_return = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &root_return, &child, &root_x, &root_y, &window_x, &window_y,
                  &mask);
    benchmark::DoNotOptimize(root_x);
  }
  XCloseDisplay(display);
}
BENCHMARK(BM_BareXQueryPointer);

// The in-memory pass with its cursor read from the X server, as the GTK backend reads it.
class XCursorDesktop final : public HitTestDesktop {
 public:
  StillDesktop still;
  Result<fw::CursorReading> read_cursor() override { return fw::gtk::query_pointer(""); }
  WindowPresence presence(std::string_view label) override { return still.presence(label); }
  std::optional<HitRect> live_rect(std::string_view label) override {
    return still.live_rect(label);
  }
  bool request_click_through(std::string_view label, bool through) override {
    return still.request_click_through(label, through);
  }
  void broadcast_cursor(fw::CursorReading reading) override { still.broadcast_cursor(reading); }
  bool shapes_input() override { return false; }
  void reshape(std::string_view) override {}
};

void BM_PassWithXCursor(benchmark::State& state) {
  auto masks = std::make_shared<HitMaskMap>();
  masks->upsert(pet_report());
  XCursorDesktop desktop;
  HitTestPass pass(desktop, masks, std::make_shared<ClickThroughLedger>());
  for (auto _ : state) pass.run();
}
BENCHMARK(BM_PassWithXCursor);
#endif

// Passes from the cursor stepping onto an empty cell until click-through is asked for.
int passes_to_switch() {
  auto masks = std::make_shared<HitMaskMap>();
  masks->upsert(pet_report());
  StillDesktop desktop;
  HitTestPass pass(desktop, masks, std::make_shared<ClickThroughLedger>());
  pass.run();
  desktop.cursor = {kPet.x + 10, kPet.y + 200};
  for (int passes = 1; passes <= 100; ++passes) {
    pass.run();
    if (desktop.requests > 0) return passes;
  }
  return -1;
}

// Wall time from the cursor move until the window lets clicks through, with the real thread
// (16 ms waits) and the main loop applying the request.
std::vector<double> switch_delays_ms(int trials) {
  // The thread holds the app for the rest of the process.
  HeadlessPet& pet = *new HeadlessPet;
  fw::HeadlessBackend& backend = pet.harness.backend();
  const fw::Position origin = backend.window("pet")->outer_position;
  const fw::Position filled{origin.x + 200, origin.y + 200};
  const fw::Position empty{origin.x + 10, origin.y + 200};
  backend.set_cursor(filled);
  start_hit_test_thread(pet.harness.app(), pet.masks);
  std::vector<double> delays;
  for (int trial = 0; trial < trials; ++trial) {
    for (const bool through : {false, true}) {
      pet.masks->upsert(pet_report());
      const auto moved = std::chrono::steady_clock::now();
      backend.set_cursor(through ? empty : filled);
      const bool switched = backend.run_until(
          [&] { return backend.window("pet")->ignore_cursor_events == through; }, 5s);
      const std::chrono::duration<double, std::milli> delay =
          std::chrono::steady_clock::now() - moved;
      if (switched && through) delays.push_back(delay.count());
    }
    backend.clear_logs();
  }
  std::sort(delays.begin(), delays.end());
  return delays;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef NUVEL_BENCH_X11
  // The X11 figures read a private server; it lives as long as the process.
  new nuvel::testing::XSession({.window_manager = false});
#endif
  std::printf("cursor move to click-through request: %d pass(es) (in-memory pass)\n",
              passes_to_switch());
  const std::vector<double> delays = switch_delays_ms(40);
  if (!delays.empty()) {
    std::printf(
        "cursor move to applied click-through, real thread on the headless backend, %zu moves: "
        "median %.1f ms, max %.1f ms (one pass period = 16 ms + the pass)\n",
        delays.size(), delays[delays.size() / 2], delays.back());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  std::_Exit(0);
}
