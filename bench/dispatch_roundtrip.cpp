// Cost of one page command through the framework: parse the message, check access, read the
// arguments, run a trivial body, write the answer and hand it to the page. The grid command reads
// its arguments with the program's own reader, once with the cells as an array of numbers and once
// as the base64 of one bit per cell; the summary prints each as a ratio against the small framework
// query of the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "framework/args.h"
#include "framework/headless/headless_app.h"
#include "pet_window/pet_window_commands.h"

namespace {

using namespace nuvel::fw;

// Reads the arguments of the grid command as the program does and answers null.
bool dispatch(CommandRequest& request) {
  if (request.name() != "update_hit_mask") return false;
  auto update = nuvel::read_hit_mask_update(Args(request.name(), request.args()));
  if (!update) {
    request.reject(update.error());
    return true;
  }
  benchmark::DoNotOptimize(update->data.data());
  request.resolve(JsonText::null());
  return true;
}

// A grid like the pet page's: every third cell filled.
std::vector<unsigned char> cells(int count) {
  std::vector<unsigned char> out(count);
  for (int i = 0; i < count; ++i) out[i] = (i % 3 == 0) ? 1 : 0;
  return out;
}

std::string base64(const std::vector<unsigned char>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::string hit_mask_args(int count, bool as_base64) {
  const std::vector<unsigned char> grid = cells(count);
  std::string data;
  if (as_base64) {
    std::vector<unsigned char> packed((grid.size() + 7) / 8);
    for (std::size_t i = 0; i < grid.size(); ++i) packed[i / 8] |= grid[i] << (7 - i % 8);
    data = '"' + base64(packed) + '"';
  } else {
    data = "[";
    for (std::size_t i = 0; i < grid.size(); ++i) data += (i ? "," : "") + std::to_string(grid[i]);
    data += "]";
  }
  return R"({"cols":96,"rows":)" + std::to_string(count / 96) + R"(,"data":)" + data +
         R"(,"interacting":false,"winX":0,"winY":0,"winW":553,"winH":803,"regionX":166,)"
         R"("regionY":240,"regionW":221,"regionH":321})";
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
  round_trip(state, "update_hit_mask", hit_mask_args(96, false));
}
void BM_ProgramCommandHitMask96x144(benchmark::State& state) {
  round_trip(state, "update_hit_mask", hit_mask_args(96 * 144, false));
}
void BM_ProgramCommandHitMask96x144Base64(benchmark::State& state) {
  round_trip(state, "update_hit_mask", hit_mask_args(96 * 144, true));
}

BENCHMARK(BM_FrameworkQuery);
BENCHMARK(BM_ProgramCommandSmall);
BENCHMARK(BM_ProgramCommandHitMask96x144);
BENCHMARK(BM_ProgramCommandHitMask96x144Base64);

// Prints as usual and keeps the CPU time per call of each benchmark for the summary.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        cpu_ns[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  std::map<std::string, double> cpu_ns;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.cpu_ns;
  const auto base = t.find("BM_FrameworkQuery");
  const auto array = t.find("BM_ProgramCommandHitMask96x144");
  const auto packed = t.find("BM_ProgramCommandHitMask96x144Base64");
  if (base != t.end() && array != t.end() && packed != t.end()) {
    std::printf(
        "\n96 x 144 grid, CPU per call against the framework query of this run (%.1f us):\n",
        base->second / 1000);
    std::printf("  cells as an array of numbers  %9.1f us  ratio %7.1f\n", array->second / 1000,
                array->second / base->second);
    std::printf("  cells packed, as base64      %9.1f us  ratio %7.1f\n", packed->second / 1000,
                packed->second / base->second);
    std::printf("  base64 over array             %9.3f\n", packed->second / array->second);
  }
  benchmark::Shutdown();
  return 0;
}
