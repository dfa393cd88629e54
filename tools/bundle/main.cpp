// nuvel-bundle-pack <folder> <out.blob> [--cache <folder>]: the build step that turns the web
// application into the embedded asset blob.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pack.h"

namespace {

// Written beside the target and renamed over it, so an interrupted build never leaves a short
// blob that a later incremental build would take as current.
bool write_atomically(const std::filesystem::path& target, const std::vector<std::byte>& blob) {
  std::filesystem::path temp = target;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(blob.data()),
              static_cast<std::streamsize>(blob.size()));
    out.close();
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  nuvel::bundle::PackOptions options;
  if (argc == 5 && std::string(argv[3]) == "--cache") {
    options.cache_dir = argv[4];
  } else if (argc != 3) {
    std::fprintf(stderr, "usage: nuvel-bundle-pack <folder> <out.blob> [--cache <folder>]\n");
    return 2;
  }
  auto files = nuvel::bundle::read_folder(argv[1]);
  if (!files) {
    std::fprintf(stderr, "[bundle] %s\n", files.error().c_str());
    return 1;
  }
  if (files->empty()) {
    std::fprintf(stderr, "[bundle] no files in %s\n", argv[1]);
    return 1;
  }
  const std::size_t count = files->size();
  auto blob = nuvel::bundle::pack_files(std::move(*files), options);
  if (!blob) {
    std::fprintf(stderr, "[bundle] %s\n", blob.error().c_str());
    return 1;
  }
  if (!write_atomically(argv[2], *blob)) {
    std::fprintf(stderr, "[bundle] cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("[bundle] %zu files, %zu bytes\n", count, blob->size());
  return 0;
}
