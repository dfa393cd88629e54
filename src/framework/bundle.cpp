/*
 * Finds files by path in a read-only blob and decompresses them with brotli. The blob starts with
 * a header holding the entry count, followed by fixed-size entries that point to path and data
 * elsewhere in the blob. A lookup runs a binary search over the entries and decodes the one that
 * matches, so the entries must be sorted by path. Entries are views into the blob, and only the
 * decoded file is a copy.
 */
#include "framework/bundle.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>

// Reads the blob of tools/bundle (format in tools/bundle/README.md) in place. Nothing is parsed
// up front: every lookup checks the bounds it touches, so a damaged blob answers none rather
// than reading outside itself.
namespace nuvel::fw {
namespace {

constexpr char kMagic[4] = {'N', 'V', 'B', '1'};
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 20;
constexpr std::size_t kWindow = 4096;

struct Entry {
  std::string_view path;
  std::span<const std::byte> data;
  std::uint32_t file_size = 0;
};

// Little-endian on any host: the loop starts at the highest byte, so 01 02 00 00 reads as 513. It
// checks no bounds; callers must have made sure that four bytes exist at that place.
std::uint32_t read_u32(std::span<const std::byte> blob, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(blob[at + i]);
  return value;
}

std::size_t count_of(std::span<const std::byte> blob) {
  if (blob.size() < kHeaderSize || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0) return 0;
  const std::size_t count = read_u32(blob, 4);
  // Dividing the space left avoids a product that could overflow. A 48-byte blob has room for two
  // entries, so a count of 3 is treated as no entries at all. This check is what lets entry_at
  // read its fields for any index below the count.
  return count <= (blob.size() - kHeaderSize) / kEntrySize ? count : 0;
}

std::optional<std::span<const std::byte>> range(std::span<const std::byte> blob,
                                                std::uint32_t offset, std::uint32_t size) {
  // The size is compared with what remains after the offset, since adding two 32-bit numbers could
  // wrap around. The first test keeps that subtraction from going below zero.
  if (offset > blob.size() || size > blob.size() - offset) return std::nullopt;
  return blob.subspan(offset, size);
}

// The index must be below count_of. The five fields are path offset and size, data offset and
// size, then the decompressed size.
std::optional<Entry> entry_at(std::span<const std::byte> blob, std::size_t index) {
  const std::size_t at = kHeaderSize + kEntrySize * index;
  auto path = range(blob, read_u32(blob, at), read_u32(blob, at + 4));
  auto data = range(blob, read_u32(blob, at + 8), read_u32(blob, at + 12));
  if (!path || !data) return std::nullopt;
  return Entry{
      {reinterpret_cast<const char*>(path->data()), path->size()}, *data, read_u32(blob, at + 16)};
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Exactly `file_size` bytes from one complete stream with nothing after it, or none.
std::optional<std::vector<std::uint8_t>> decode(std::span<const std::byte> stream,
                                                std::size_t file_size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out(file_size);
  std::uint8_t spare = 0;  // an output pointer for empty files
  std::uint8_t* out_begin = out.empty() ? &spare : out.data();
  std::uint8_t* next_out = out_begin;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  const std::uint8_t* const in_end = next_in + stream.size();

  for (;;) {
    // Input and output are offered in steps of at most 4096 bytes; the decoder moves both pointers
    // on, and the next round works out what is left.
    std::size_t avail_in = std::min<std::size_t>(kWindow, in_end - next_in);
    std::size_t avail_out = std::min<std::size_t>(kWindow, out.size() - (next_out - out_begin));
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success only means that the stream ended. Bytes left over in the input or a file shorter
        // than announced still count as damage.
        if (next_in != in_end || static_cast<std::size_t>(next_out - out_begin) != out.size()) {
          return std::nullopt;
        }
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (next_in == in_end) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The output is full but the decoder has more to give, so the file is longer than
        // announced.
        if (static_cast<std::size_t>(next_out - out_begin) == out.size()) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

AssetBundle::AssetBundle(std::span<const std::byte> blob) : blob_(blob) {}

std::optional<std::vector<std::uint8_t>> AssetBundle::get_asset(std::string_view path) const {
  std::size_t low = 0;
  std::size_t high = count_of(blob_);
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    auto entry = entry_at(blob_, mid);
    // An unreadable entry cannot be compared, so the search has no side to go on with and ends.
    if (!entry) return std::nullopt;
    if (entry->path == path) return decode(entry->data, entry->file_size);
    if (entry->path < path) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return std::nullopt;
}

std::size_t AssetBundle::entry_count() const { return count_of(blob_); }

std::vector<std::string> AssetBundle::paths() const {
  std::vector<std::string> out;
  const std::size_t count = count_of(blob_);
  for (std::size_t i = 0; i < count; ++i) {
    // Damaged entries are skipped, so this list can be shorter than entry_count.
    if (auto entry = entry_at(blob_, i)) out.emplace_back(entry->path);
  }
  return out;
}

}  // namespace nuvel::fw
