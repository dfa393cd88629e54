// get_asset against a plain one-shot libbrotli decode of the same stream, for the largest and a
// typical (median-sized) file of the bundle. Prints the time per call and the ratio.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "framework/bundle.h"

#ifdef NUVEL_BENCH_EMBEDDED
extern "C" const std::byte nuvel_assets_blob[];
extern "C" const std::byte nuvel_assets_blob_end[];
#else
#include "pack.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  std::string path;
  std::span<const std::byte> stream;
  std::size_t file_size;
};

std::uint32_t u32(std::span<const std::byte> blob, std::size_t at) {
  std::uint32_t value;
  std::memcpy(&value, blob.data() + at, 4);  // little-endian host, as the blob
  return value;
}

// The entry table as tools/bundle/README.md lays it out.
std::vector<Entry> entries(std::span<const std::byte> blob) {
  std::vector<Entry> out;
  const std::uint32_t count = u32(blob, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 8 + 20 * i;
    out.push_back(
        {std::string(reinterpret_cast<const char*>(blob.data() + u32(blob, at)), u32(blob, at + 4)),
         blob.subspan(u32(blob, at + 8), u32(blob, at + 12)), u32(blob, at + 16)});
  }
  return out;
}

// Median seconds per call of `a` and of `b`, measured in alternating batches of at least 20 ms
// for about two seconds, so that load from elsewhere on the machine hits both alike.
template <class A, class B>
std::pair<double, double> seconds_per_call(A a, B b) {
  auto batch = [](auto& run) {
    int calls = 0;
    const auto start = Clock::now();
    do {
      run();
      ++calls;
    } while (Clock::now() - start < std::chrono::milliseconds(20));
    return std::chrono::duration<double>(Clock::now() - start).count() / calls;
  };
  std::vector<double> as, bs;
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (as.size() < 7 || Clock::now() < end) {
    as.push_back(batch(a));
    bs.push_back(batch(b));
  }
  std::ranges::sort(as);
  std::ranges::sort(bs);
  return {as[as.size() / 2], bs[bs.size() / 2]};
}

void compare(const nuvel::fw::AssetBundle& bundle, const Entry& entry, const char* role) {
  auto ours = [&] {
    auto file = bundle.get_asset(entry.path);
    if (!file || file->size() != entry.file_size) std::abort();
  };
  auto plain = [&] {
    std::vector<std::uint8_t> out(entry.file_size);
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(entry.stream.size(),
                                reinterpret_cast<const std::uint8_t*>(entry.stream.data()), &size,
                                out.data()) != BROTLI_DECODER_RESULT_SUCCESS) {
      std::abort();
    }
  };
  const auto [ours_s, plain_s] = seconds_per_call(ours, plain);
  std::printf("%-8s %-44s %10zu bytes  get_asset %9.3f ms  libbrotli %9.3f ms  ratio %.3f\n", role,
              entry.path.c_str(), entry.file_size, ours_s * 1e3, plain_s * 1e3, ours_s / plain_s);
}

std::vector<std::byte> blob_bytes() {
#ifdef NUVEL_BENCH_EMBEDDED
  return {nuvel_assets_blob, nuvel_assets_blob_end};
#else
  // Without the web application's bundle: a font-like incompressible file and text files.
  std::mt19937 random(3);
  std::vector<nuvel::bundle::SourceFile> files;
  std::vector<std::uint8_t> noise(4 << 20);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  files.push_back({"/fonts/noise.ttf", noise});
  for (int n = 0; n < 9; ++n) {
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 2000 * (n + 1); ++i) {
      const std::string line = "export const line" + std::to_string(random() % 5000) + " = 1;\n";
      text.insert(text.end(), line.begin(), line.end());
    }
    files.push_back({"/assets/module-" + std::to_string(n) + ".js", text});
  }
  auto blob = nuvel::bundle::pack_files(std::move(files), {});
  if (!blob) std::abort();
  return *blob;
#endif
}

}  // namespace

int main() {
  const std::vector<std::byte> blob = blob_bytes();
  const nuvel::fw::AssetBundle bundle(blob);
  std::vector<Entry> all = entries(blob);
  std::ranges::sort(all, {}, &Entry::file_size);
#ifdef NUVEL_BENCH_EMBEDDED
  std::printf("bundle: the embedded web application, %zu files, %zu bytes\n", all.size(),
              blob.size());
#else
  std::printf("bundle: synthetic (web application not built), %zu files\n", all.size());
#endif
  compare(bundle, all.back(), "largest");
  compare(bundle, all[all.size() / 2], "typical");
  return 0;
}
