#include "pet_window/pet_window_commands.h"

#include <sodium.h>

#include <array>
#include <string>
#include <utility>

#include "framework/json_text.h"
#include "pet_window/pet_bounds.h"
#include "shared/bridge_names.h"

namespace nuvel {

namespace {

Result<fw::JsonText> update_hit_mask(CommandCall& call) {
  Result<HitMaskUpdate> update = read_hit_mask_update(call.args);
  if (!update) return fail(update.error());
  // A page reports its own window only: a label naming another window is not its to write.
  if (update->key() != call.caller_label) return fw::JsonText::null();
  call.app.state<HitMaskMap>().upsert(std::move(*update));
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
  return update;
}

}  // namespace nuvel
