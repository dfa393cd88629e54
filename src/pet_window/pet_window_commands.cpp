#include "pet_window/pet_window_commands.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/json_text.h"
#include "pet_window/pet_bounds.h"
#include "pet_window/window_shapes.h"
#include "shared/bridge_names.h"

namespace nuvel {

namespace {

Result<fw::JsonText> update_hit_mask(CommandCall& call) {
  Result<HitMaskUpdate> update = read_hit_mask_update(call.args);
  if (!update) return fail(update.error());
  // A page reports its own window only: a label naming another window is not its to write.
  if (update->key() != call.caller_label) return fw::JsonText::null();
  call.app.state<HitMaskMap>().upsert(std::move(*update));
  // Where transparent pixels would show black, the page is asked for its outline to the pixel.
  if (shape_window(call.app, call.caller_label) == WindowShaping::Outlined) {
    return fw::JsonText::of(nlohmann::json{{"outline", true}});
  }
  return fw::JsonText::null();
}

Result<fw::JsonText> set_pet_bounds_command(CommandCall& call) {
  if (call.caller_label != "pet") {
    return fail("set_pet_bounds not allowed for window " + call.caller_label);
  }
  const auto x = call.args.i32("x");
  if (!x) return fail(x.error());
  const auto y = call.args.i32("y");
  if (!y) return fail(y.error());
  const auto w = call.args.u32("w");
  if (!w) return fail(w.error());
  const auto h = call.args.u32("h");
  if (!h) return fail(h.error());
  if (Status moved = set_pet_bounds(call.app, *x, *y, *w, *h); !moved) return fail(moved.error());
  return fw::JsonText::null();
}

// The cells come as an array of integers 0 to 255, one per cell, or packed: a base64 string
// (standard alphabet, padded) of one bit per cell, eight cells to a byte with the first in the
// highest bit, for exactly cols x rows cells, unpacked here to 0 and 1. The pet page sends them
// packed: its 13,824 cells then parse as a 2,304-character JSON string in microseconds, where
// thousands of JSON numbers take milliseconds.
Result<std::vector<std::uint8_t>> read_cells(const fw::Args& args, std::uint64_t count) {
  auto text = args.optional_string("data");
  if (!text || !*text) return args.bytes("data");
  const std::string& encoded = **text;
  const std::uint64_t packed_size = (count + 7) / 8;
  std::vector<std::uint8_t> packed(encoded.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(packed.data(), packed.size(), encoded.data(), encoded.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length != packed_size) {
    return fail(
        "invalid args `data` for command `update_hit_mask`: expected an array of integers 0 to "
        "255, or the base64 of cols x rows bits");
  }
  std::vector<std::uint8_t> cells(count);
  for (std::uint64_t i = 0; i < count; ++i) cells[i] = (packed[i / 8] >> (7 - i % 8)) & 1;
  return cells;
}

// The outline: a base64 string (standard alphabet, padded) of little-endian unsigned 16-bit x, y,
// width and height per rectangle, window-relative physical pixels. A silhouette of a few hundred
// rows crosses the bridge as a few kilobytes of one string.
Result<std::optional<std::vector<HitRect>>> read_outline(const fw::Args& args) {
  constexpr std::size_t kMostRects = 16384;
  auto text = args.optional_string("outline");
  if (!text) return fail(text.error());
  if (!*text) return std::optional<std::vector<HitRect>>();
  const std::string& encoded = **text;
  std::vector<std::uint8_t> bytes(encoded.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), encoded.data(), encoded.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length % 8 != 0 || length / 8 > kMostRects) {
    return fail(
        "invalid args `outline` for command `update_hit_mask`: expected the base64 of at most "
        "16384 rectangles of four 16-bit values");
  }
  const auto value = [&](std::size_t at) -> std::int32_t {
    return bytes[at] | (bytes[at + 1] << 8);
  };
  std::vector<HitRect> rects;
  rects.reserve(length / 8);
  for (std::size_t at = 0; at < length; at += 8) {
    rects.push_back(HitRect{value(at), value(at + 2), value(at + 4), value(at + 6)});
  }
  return std::optional<std::vector<HitRect>>(std::move(rects));
}

constexpr std::array kCommands{
    CommandEntry{command_names::kUpdateHitMask, &update_hit_mask},
    CommandEntry{command_names::kSetPetBounds, &set_pet_bounds_command},
};

}  // namespace

std::span<const CommandEntry> pet_window_commands() { return kCommands; }

Result<HitMaskUpdate> read_hit_mask_update(const fw::Args& args) {
  HitMaskUpdate update;
  auto cols = args.u32("cols");
  if (!cols) return fail(cols.error());
  update.cols = *cols;
  auto rows = args.u32("rows");
  if (!rows) return fail(rows.error());
  update.rows = *rows;
  auto data = read_cells(args, std::uint64_t{update.cols} * update.rows);
  if (!data) return fail(data.error());
  update.data = std::move(*data);
  auto interacting = args.boolean("interacting");
  if (!interacting) return fail(interacting.error());
  update.interacting = *interacting;

  std::int32_t* const win[] = {&update.win_rect.x, &update.win_rect.y, &update.win_rect.w,
                               &update.win_rect.h};
  const char* const win_keys[] = {"winX", "winY", "winW", "winH"};
  for (int i = 0; i < 4; ++i) {
    auto value = args.i32(win_keys[i]);
    if (!value) return fail(value.error());
    *win[i] = *value;
  }

  auto label = args.optional_string("label");
  if (!label) return fail(label.error());
  update.label = std::move(*label);
  auto sticky = args.optional_boolean("sticky");
  if (!sticky) return fail(sticky.error());
  update.sticky = *sticky;

  std::optional<std::int32_t>* const region[] = {&update.region_x, &update.region_y,
                                                 &update.region_w, &update.region_h};
  const char* const region_keys[] = {"regionX", "regionY", "regionW", "regionH"};
  for (int i = 0; i < 4; ++i) {
    auto value = args.optional_i32(region_keys[i]);
    if (!value) return fail(value.error());
    *region[i] = *value;
  }
  auto outline = read_outline(args);
  if (!outline) return fail(outline.error());
  update.outline = std::move(*outline);
  return update;
}

}  // namespace nuvel
