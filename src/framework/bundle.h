#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nuvel::fw {

// The web application, brotli-compressed and embedded in the executable. Read-only; lookups need
// no start-up work and every call decompresses afresh.
class AssetBundle {
 public:
  // `blob` is the bundle image written by tools/bundle (format described there); it must outlive
  // the bundle.
  explicit AssetBundle(std::span<const std::byte> blob);

  // The bundle linked into this executable.
  static const AssetBundle& embedded();

  // The whole decompressed file at exactly `path` (leading "/", case-sensitive), or none when the
  // path is missing or its stream does not decode completely.
  std::optional<std::vector<std::uint8_t>> get_asset(std::string_view path) const;

  std::size_t entry_count() const;
  std::vector<std::string> paths() const;

 private:
  std::span<const std::byte> blob_;
};

}  // namespace nuvel::fw
