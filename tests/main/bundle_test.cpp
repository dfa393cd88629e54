/*
 * Checks that packed assets come back byte for byte, and that a damaged blob yields no asset
 * instead of wrong data. Sound blobs come from the fixture folder, the embedded bundle or files
 * made in memory. The damage tests then overwrite single table fields or stream bytes, using
 * offsets computed by field(). The final tests cover the packer's cache and its refusal of
 * duplicate paths.
 */
#include "framework/bundle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "fixture_assets.h"
#include "pack.h"

namespace nuvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The folder's path is set by the build as a macro.
const fs::path kFixture = NUVEL_BUNDLE_FIXTURE;

// Reads the fixture folder directly as the reference. Keys get a leading slash and forward
// slashes, the form in which the bundle names its assets.
std::map<std::string, Bytes> files_on_disk() {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files["/" + entry.path().lexically_relative(kFixture).generic_string()] =
        Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// A packing failure is reported and gives an empty blob, so the calling test goes on and its later
// checks fail too.
std::vector<std::byte> pack(std::vector<bundle::SourceFile> files) {
  auto blob = bundle::pack_files(std::move(files), {});
  EXPECT_TRUE(blob.has_value()) << blob.error();
  return blob.value_or(std::vector<std::byte>{});
}

// Checks the count, then each file's bytes, then the path list, so an extra entry is caught as
// well as a missing one.
void expect_serves_exactly(const fw::AssetBundle& assets,
                           const std::map<std::string, Bytes>& files) {
  ASSERT_EQ(assets.entry_count(), files.size());
  std::vector<std::string> expected_paths;
  for (const auto& [path, bytes] : files) {
    expected_paths.push_back(path);
    auto served = assets.get_asset(path);
    ASSERT_TRUE(served.has_value()) << path;
    EXPECT_EQ(*served, bytes) << path;
  }
  EXPECT_EQ(assets.paths(), expected_paths);  // std::map order is the byte order of the table
}

// Little-endian, read from the highest byte down: the bytes 78 56 34 12 give 0x12345678.
std::uint32_t u32_at(const std::vector<std::byte>& blob, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::to_integer<std::uint32_t>(blob[at + i]);
  return value;
}

// The inverse of u32_at(): the cast keeps the lowest eight bits of each shifted value.
void set_u32(std::vector<std::byte>& blob, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::byte>(value >> (8 * i));
}

// Entry fields as laid out in tools/bundle/README.md.
enum Field { kPathOffset = 0, kPathSize = 4, kDataOffset = 8, kDataSize = 12, kFileSize = 16 };
// An 8-byte header is followed by entries of five 4-byte fields. field(1, kDataOffset) is 8 + 20 +
// 8 = 36.
std::size_t field(std::size_t entry, Field f) { return 8 + 20 * entry + f; }

TEST(AssetBundle, PackedFolderServesEveryFileByteForByte) {
  auto files = bundle::read_folder(kFixture);
  ASSERT_TRUE(files.has_value()) << files.error();
  const auto blob = pack(std::move(*files));
  expect_serves_exactly(fw::AssetBundle(blob), files_on_disk());
}

TEST(AssetBundle, EmbeddedBlobServesEveryFileByteForByte) {
  const fw::AssetBundle& assets = testing::fixture_bundle();
  expect_serves_exactly(assets, files_on_disk());
}

// Paths are not normalised: case, spaces, a missing or doubled slash and folder names all miss.
TEST(AssetBundle, MatchesOnlyTheExactPath) {
  const fw::AssetBundle& assets = testing::fixture_bundle();
  // Shows that the file exists, so the misses below come from their spelling.
  ASSERT_TRUE(assets.get_asset("/index.html").has_value());
  for (const char* miss : {"index.html", "/INDEX.HTML", "/Index.html", "/index.html ",
                           " /index.html", "/index.htm", "/index.html/", "//index.html", "/assets",
                           "/assets/", "/", "", "/live2d/nuvel/16.MODEL3.json", "/missing.js"}) {
    EXPECT_FALSE(assets.get_asset(miss).has_value()) << '"' << miss << '"';
  }
}

// Pairs 300,000 random bytes, which hardly compress, with long text that repeats every 977 lines
// and compresses well. The fixed seed gives the same bytes on each run.
TEST(AssetBundle, LargeFilesCrossManyWindows) {
  std::mt19937 random(7);
  Bytes noise(300'000);
  for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
  Bytes text;
  for (int i = 0; i < 40'000; ++i) {
    const std::string line = "line " + std::to_string(i % 977) + " 早上好\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  const auto blob = pack({{"/noise.bin", noise}, {"/text.txt", text}});
  const fw::AssetBundle assets(blob);
  EXPECT_EQ(assets.get_asset("/noise.bin"), noise);
  EXPECT_EQ(assets.get_asset("/text.txt"), text);
}

// Holds a sound blob that each test damages in its own way. /a.txt is entry 0 and /b.txt entry 1,
// and the tests rely on that order. The fixture is built anew for each test, so damage does not
// carry over.
class DamagedBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 20'000; ++i) text_ += "Nuvel " + std::to_string(i * 7919 % 10007) + "\n";
    blob_ = pack({{"/a.txt", Bytes(text_.begin(), text_.end())}, {"/b.txt", Bytes{'b'}}});
    // Shows that the file is served before the damage, so a later miss is due to it.
    ASSERT_EQ(fw::AssetBundle(blob_).get_asset("/a.txt")->size(), text_.size());
  }
  // Makes a new bundle for each call, so it reads the blob as it is now.
  bool a_served() const { return fw::AssetBundle(blob_).get_asset("/a.txt").has_value(); }

  std::string text_;
  std::vector<std::byte> blob_;
};

// Each cut is taken from the original size, so the cuts don't add up; the last leaves a single
// byte.
TEST_F(DamagedBundle, TruncatedStreamAnswersNone) {
  const std::uint32_t size = u32_at(blob_, field(0, kDataSize));
  for (std::uint32_t cut : {1u, 2u, size / 2, size - 1}) {
    set_u32(blob_, field(0, kDataSize), size - cut);
    EXPECT_FALSE(a_served()) << "cut " << cut;
  }
}

// Overwrites the last two thirds of the stream but leaves the table intact, so the fault shows up
// only in decoding.
TEST_F(DamagedBundle, GarbledStreamAnswersNone) {
  const std::uint32_t offset = u32_at(blob_, field(0, kDataOffset));
  const std::uint32_t size = u32_at(blob_, field(0, kDataSize));
  std::fill(blob_.begin() + offset + size / 3, blob_.begin() + offset + size, std::byte{0xff});
  EXPECT_FALSE(a_served());
}

// One spare byte after a complete stream is enough to refuse the file.
TEST_F(DamagedBundle, StreamWithTrailingBytesAnswersNone) {
  // Extends the stream of /a.txt over the first bytes of the next entry's stream.
  set_u32(blob_, field(0, kDataSize), u32_at(blob_, field(0, kDataSize)) + 1);
  EXPECT_FALSE(a_served());
}

// The stream itself is intact here. A recorded size that is one off either way, or zero, must
// still be refused.
TEST_F(DamagedBundle, DecodedSizeOtherThanRecordedAnswersNone) {
  const std::uint32_t size = u32_at(blob_, field(0, kFileSize));
  for (std::uint32_t recorded : {size - 1, size + 1, 0u}) {
    set_u32(blob_, field(0, kFileSize), recorded);
    EXPECT_FALSE(a_served()) << "recorded " << recorded;
  }
}

TEST_F(DamagedBundle, RangesOutsideTheBlobAnswerNone) {
  // Offset equal to the blob's size with one byte of data: the range starts just past the end.
  set_u32(blob_, field(1, kDataOffset), static_cast<std::uint32_t>(blob_.size()));
  set_u32(blob_, field(1, kDataSize), 1);
  EXPECT_FALSE(fw::AssetBundle(blob_).get_asset("/b.txt").has_value());
  // Here the path lies outside the blob, so the entry can't be matched by name.
  set_u32(blob_, field(0, kPathOffset), 0xfffffff0u);
  EXPECT_FALSE(a_served());
}

TEST_F(DamagedBundle, BadHeaderHoldsNoEntries) {
  auto bad_magic = blob_;
  bad_magic[0] = std::byte{'X'};
  EXPECT_EQ(fw::AssetBundle(bad_magic).entry_count(), 0u);
  EXPECT_FALSE(fw::AssetBundle(bad_magic).get_asset("/a.txt").has_value());

  auto too_many = blob_;
  // The count follows the four bytes of the magic. This one would need a table of over 5 GB, and
  // the blob is then treated as empty, not read as far as it goes.
  set_u32(too_many, 4, 0x10000000u);
  EXPECT_EQ(fw::AssetBundle(too_many).entry_count(), 0u);

  // Six bytes end inside the 8-byte header.
  const std::vector<std::byte> short_blob(blob_.begin(), blob_.begin() + 6);
  EXPECT_EQ(fw::AssetBundle(short_blob).entry_count(), 0u);
  EXPECT_TRUE(fw::AssetBundle(short_blob).paths().empty());
}

// A cached stream is used only if it decodes to the file, so spoiled entries lead to a fresh pack
// with the same result.
TEST(BundlePack, CacheServesOnlyStreamsThatDecodeToTheFile) {
  // The process id keeps test processes that run at the same time out of each other's cache.
  const fs::path cache =
      fs::path(::testing::TempDir()) / ("nuvel-pack-cache-" + std::to_string(::getpid()));
  fs::remove_all(cache);
  // Makes a new list for each of the three packs.
  auto files = [] {
    return std::vector<bundle::SourceFile>{{"/a.txt", Bytes(5000, 'a')},
                                           {"/b.txt", Bytes{'b', 'c'}}};
  };
  bundle::PackOptions options;
  options.cache_dir = cache;
  const auto fresh = bundle::pack_files(files(), options);
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  // One cache entry for each source file.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache), fs::directory_iterator()), 2);
  EXPECT_EQ(bundle::pack_files(files(), options), fresh);  // from the cache

  for (const auto& entry : fs::directory_iterator(cache)) {
    // Replaces the contents but keeps the file names, so a lookup by name still finds the entries.
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "not a stream of this file";
  }
  const auto repacked = bundle::pack_files(files(), options);
  EXPECT_EQ(repacked, fresh);
  const fw::AssetBundle assets(*repacked);
  EXPECT_EQ(assets.get_asset("/a.txt"), Bytes(5000, 'a'));
  EXPECT_EQ(assets.get_asset("/b.txt"), (Bytes{'b', 'c'}));
  fs::remove_all(cache);
}

// The whole pack fails, and the error names the path.
TEST(BundlePack, RefusesDuplicatePaths) {
  auto blob = bundle::pack_files({{"/a", Bytes{1}}, {"/a", Bytes{2}}}, {});
  ASSERT_FALSE(blob.has_value());
  EXPECT_EQ(blob.error(), "duplicate path /a");
}

}  // namespace
}  // namespace nuvel
