#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.h"

namespace nuvel::bundle {

struct SourceFile {
  std::string path;  // "/" + path relative to the folder, "/" separators
  std::vector<std::uint8_t> bytes;
};

struct PackOptions {
  int quality = 11;
  int window_bits = 24;
  unsigned threads = 0;  // 0: one per hardware thread
  // Streams of earlier runs, keyed by content; an entry is used only when it decodes to exactly
  // the file's bytes, so a stale or damaged one is recompressed and replaced.
  std::optional<std::filesystem::path> cache_dir;
};

// Every regular file below `root`, in no particular order.
Result<std::vector<SourceFile>> read_folder(const std::filesystem::path& root);

// The blob of `files` (format in README.md); the entry table comes out sorted by path.
Result<std::vector<std::byte>> pack_files(std::vector<SourceFile> files,
                                          const PackOptions& options);

}  // namespace nuvel::bundle
