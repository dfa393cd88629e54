// Cost of one page command through the framework: parse the message, check access, read the
// arguments, run a trivial body, write the answer and hand it to the page.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "framework/args.h"
#include "framework/headless/headless_app.h"

namespace {

using namespace nuvel::fw;

// Reads every argument of a hit-mask sized command and answers null.
bool dispatch(CommandRequest& request) {
  if (request.name() != "update_hit_mask") return false;
  Args args(request.name(), request.args());
  auto cols = args.u32("cols");
  auto rows = args.u32("rows");
  auto data = args.bytes("data");
  auto interacting = args.boolean("interacting");
  if (!cols || !rows || !data || !interacting) {
    request.reject("bad arguments");
    return true;
  }
  benchmark::DoNotOptimize(data->data());
  request.resolve(JsonText::null());
  return true;
}

std::string hit_mask_args(int cells) {
  std::string args = R"({"cols":96,"rows":)" + std::to_string(cells / 96) + R"(,"data":[)";
  for (int i = 0; i < cells; ++i) {
    if (i) args += ',';
    args += (i % 3 == 0) ? "255" : "0";
  }
  args += R"(],"interacting":false,"winX":0,"winY":0,"winW":512,"winH":768})";
  return args;
}

void round_trip(benchmark::State& state, const char* cmd, const std::string& args) {
  HeadlessApp harness({"pet"});
  harness.builder().set_command_dispatcher(dispatch);
  if (!harness.start()) std::abort();
  HeadlessBackend& backend = harness.backend();
  benchmark::IterationCount answered = 0;
  for (auto _ : state) {
    auto answer = backend.invoke("pet", cmd, args);
    answered += answer && answer->ok;
    backend.clear_logs();
  }
  if (answered != state.iterations()) state.SkipWithError("a call was not answered");
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameworkQuery(benchmark::State& state) {
  round_trip(state, "fw:window:outer_position", "{}");
}
void BM_ProgramCommandSmall(benchmark::State& state) {
  round_trip(state, "update_hit_mask", hit_mask_args(96));
}
void BM_ProgramCommandHitMask96x144(benchmark::State& state) {
  round_trip(state, "update_hit_mask", hit_mask_args(96 * 144));
}

BENCHMARK(BM_FrameworkQuery);
BENCHMARK(BM_ProgramCommandSmall);
BENCHMARK(BM_ProgramCommandHitMask96x144);

}  // namespace

BENCHMARK_MAIN();
