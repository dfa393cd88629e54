/*
 * Packs a set of files into one blob: a header, a table of fixed-size entries, the paths, then one
 * Brotli stream per file. read_folder loads file contents into memory, and pack_files sorts them,
 * has compress_all produce the streams on several threads, and lays out the result. Each worker
 * goes through stream_for, which tries the cache before compressing. The streams come back in the
 * order of the sorted files, so index i means the same file in both lists while the table is
 * written.
 */
#include "pack.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <thread>

namespace nuvel::bundle {
namespace {

constexpr char kMagic[4] = {'N', 'V', 'B', '1'};
// Four magic bytes plus the u32 file count.
constexpr std::size_t kHeaderSize = 8;
// Five u32 fields: path offset, path length, stream offset, stream length, original length.
constexpr std::size_t kEntrySize = 20;

Result<std::vector<std::uint8_t>> compress(const SourceFile& file, const PackOptions& options) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(file.bytes.size());
  if (capacity == 0) capacity = file.bytes.size() + 1024;
  std::vector<std::uint8_t> out(capacity);
  // Passed in as the capacity and overwritten by Brotli with the length actually used, hence the
  // resize below.
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(options.quality, options.window_bits, BROTLI_MODE_GENERIC,
                             file.bytes.size(), file.bytes.data(), &out_size, out.data())) {
    return fail("brotli compression failed for " + file.path);
  }
  out.resize(out_size);
  return out;
}

// The name carries everything the stream depends on: content hash, length, quality and window. A
// 5-byte file at the default options ends in "-5-q11-w24.br", so changing an option misses the old
// entries. Two contents may still share a hash, which cached_stream settles by comparing bytes.
std::filesystem::path cache_entry(const SourceFile& file, const PackOptions& options) {
  const std::size_t key = std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
  char name[96];
  std::snprintf(name, sizeof name, "%016zx-%zu-q%d-w%d.br", key, file.bytes.size(), options.quality,
                options.window_bits);
  return *options.cache_dir / name;
}

std::optional<std::vector<std::uint8_t>> cached_stream(const std::filesystem::path& entry,
                                                       const SourceFile& file) {
  std::ifstream in(entry, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> stream((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // The spare byte keeps the buffer non-empty for an empty file and lets a stream that decodes one
  // byte too long show up as a size mismatch.
  std::vector<std::uint8_t> decoded(file.bytes.size() + 1);
  std::size_t size = decoded.size();
  if (BrotliDecoderDecompress(stream.size(), stream.data(), &size, decoded.data()) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != file.bytes.size() ||
      !std::equal(file.bytes.begin(), file.bytes.end(), decoded.begin())) {
    return std::nullopt;
  }
  return stream;
}

// A failure to write the cache only costs the next run its time.
void store_stream(const std::filesystem::path& entry, const std::vector<std::uint8_t>& stream) {
  std::filesystem::path temp = entry;
  // Files with equal content share an entry, so two workers may store it at once; the thread id
  // gives each its own temporary file.
  temp += ".part" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()),
              static_cast<std::streamsize>(stream.size()));
    if (!out) return;
  }
  std::error_code ignored;
  std::filesystem::rename(temp, entry, ignored);
}

Result<std::vector<std::uint8_t>> stream_for(const SourceFile& file, const PackOptions& options) {
  if (!options.cache_dir) return compress(file, options);
  const std::filesystem::path entry = cache_entry(file, options);
  if (auto cached = cached_stream(entry, file)) return std::move(*cached);
  auto stream = compress(file, options);
  if (stream) store_stream(entry, *stream);
  return stream;
}

// Files compress independently; the largest (the fonts) dominate, so hand them out first.
Result<std::vector<std::vector<std::uint8_t>>> compress_all(const std::vector<SourceFile>& files,
                                                            const PackOptions& options) {
  std::vector<std::size_t> order(files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices, not files: sizes 10, 500, 40 give the order 1, 2, 0.
  std::ranges::sort(order, std::greater{}, [&](std::size_t i) { return files[i].bytes.size(); });

  // Sized before the threads start, so each worker writes only to slots it has claimed and no lock
  // is needed.
  std::vector<Result<std::vector<std::uint8_t>>> results(files.size());
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // fetch_add hands each position to exactly one worker; a worker stops once its number is past
    // the end.
    for (std::size_t n; (n = next.fetch_add(1)) < order.size();) {
      results[order[n]] = stream_for(files[order[n]], options);
    }
  };
  unsigned count = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  // hardware_concurrency may return 0, which becomes 1 here. The inner max keeps the upper bound
  // at least 1 for an empty list, as clamp requires. With 16 threads and 3 files, count is 3.
  count = std::clamp(count, 1u, static_cast<unsigned>(std::max<std::size_t>(files.size(), 1)));
  {
    // The calling thread is one of the workers, so only count - 1 are started. Leaving this block
    // joins them, which must happen before results is read.
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < count; ++i) pool.emplace_back(worker);
    worker();
  }

  std::vector<std::vector<std::uint8_t>> streams;
  streams.reserve(files.size());
  for (auto& result : results) {
    // Scanned in file order, so the error reported does not depend on which thread failed first.
    if (!result) return fail(result.error());
    streams.push_back(std::move(*result));
  }
  return streams;
}

// Little-endian on any host: 0x01020304 is stored as 04 03 02 01. The four bytes at `at` must
// already exist.
void put_u32(std::vector<std::byte>& blob, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::byte>((value >> (8 * i)) & 0xff);
}

template <class Bytes>
void append(std::vector<std::byte>& blob, const Bytes& bytes) {
  const auto* begin = reinterpret_cast<const std::byte*>(std::data(bytes));
  blob.insert(blob.end(), begin, begin + std::size(bytes));
}

}  // namespace

Result<std::vector<SourceFile>> read_folder(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<SourceFile> files;
  std::filesystem::recursive_directory_iterator it(root, ec), end;
  if (ec) return fail("cannot read " + root.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) return fail("cannot read " + root.string() + ": " + ec.message());
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) return fail("cannot open " + it->path().string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad()) return fail("cannot read " + it->path().string());
    files.push_back({"/" + it->path().lexically_relative(root).generic_string(), std::move(bytes)});
  }
  return files;
}

Result<std::vector<std::byte>> pack_files(std::vector<SourceFile> files,
                                          const PackOptions& options) {
  // Makes the layout independent of directory iteration order and puts equal paths side by side
  // for the check below.
  std::ranges::sort(files, {}, &SourceFile::path);
  for (std::size_t i = 1; i < files.size(); ++i) {
    if (files[i].path == files[i - 1].path) return fail("duplicate path " + files[i].path);
  }
  // Done before any worker runs, because store_stream does not create the folder and gives up
  // silently if it cannot open its file.
  if (options.cache_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*options.cache_dir, ec);
    if (ec) return fail("cannot create " + options.cache_dir->string() + ": " + ec.message());
  }
  auto streams = compress_all(files, options);
  if (!streams) return fail(streams.error());

  std::size_t total = kHeaderSize + kEntrySize * files.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    total += files[i].path.size() + (*streams)[i].size();
    // The original length is not part of total, yet it is stored as a u32, so it needs its own
    // check.
    if (files[i].bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
      return fail("file too large for the bundle: " + files[i].path);
    }
  }
  if (total > std::numeric_limits<std::uint32_t>::max()) return fail("bundle exceeds 4 GiB");

  // The table is allocated first and filled in later, once offsets are known. With two files it
  // ends at 8 + 2 * 20 = 48, where the first path begins.
  std::vector<std::byte> blob(kHeaderSize + kEntrySize * files.size());
  blob.reserve(total);
  std::memcpy(blob.data(), kMagic, sizeof kMagic);
  put_u32(blob, 4, static_cast<std::uint32_t>(files.size()));

  std::vector<std::uint32_t> path_offsets;
  for (const auto& file : files) {
    path_offsets.push_back(static_cast<std::uint32_t>(blob.size()));
    append(blob, file.path);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t entry = kHeaderSize + kEntrySize * i;
    put_u32(blob, entry + 0, path_offsets[i]);
    put_u32(blob, entry + 4, static_cast<std::uint32_t>(files[i].path.size()));
    // The current size is this stream's offset only until the append below, so the entry must be
    // written first. With paths "/a" and "/b.js", the first stream starts at 48 + 2 + 5 = 55.
    put_u32(blob, entry + 8, static_cast<std::uint32_t>(blob.size()));
    put_u32(blob, entry + 12, static_cast<std::uint32_t>((*streams)[i].size()));
    put_u32(blob, entry + 16, static_cast<std::uint32_t>(files[i].bytes.size()));
    append(blob, (*streams)[i]);
  }
  return blob;
}

}  // namespace nuvel::bundle
