/*
 * Follows an update_hit_mask call from its JSON arguments to the stored mask. read_hit_mask_update
 * checks and converts the arguments, and HitMaskMap::upsert files the result under its label,
 * stamped by the map's clock. The fixture's update() runs both steps and entry() reads the result
 * back, so the tests compare what went in with what is kept.
 */
#include "pet_window/hit_mask.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "framework/args.h"
#include "pet_window/pet_window_commands.h"

namespace nuvel {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const MonotonicTime kStart{std::chrono::hours(2)};

// A complete, valid report that leaves out `label` and `sticky`; tests change single keys of it.
// The data holds both ends of a cell's range, 0 and 255, and the negative origins must be
// accepted.
json pet_report() {
  return {{"cols", 2},     {"rows", 1},    {"data", {0, 255}}, {"interacting", true},
          {"winX", -50},   {"winY", 10},   {"winW", 300},      {"winH", 200},
          {"regionX", -4}, {"regionY", 5}, {"regionW", 100},   {"regionH", 80}};
}

class HitMaskUpdateTest : public ::testing::Test {
 protected:
  // Applies `args` as one update_hit_mask call; answers the reader's error, if any.
  std::string update(const json& args) {
    // Time moves on before every call, even one that is refused, so an unchanged updated_at proves
    // that nothing was written.
    now_ += 10ms;
    Result<HitMaskUpdate> read = read_hit_mask_update(fw::Args("update_hit_mask", args));
    if (!read) return read.error();
    masks_.upsert(std::move(*read));
    return "";
  }
  std::optional<HitMask> entry(std::string_view label) const {
    // Copies the mask out, so a test can hold it while later updates replace the entry.
    return masks_.read(label, [](const HitMask& mask) { return mask; });
  }

  // Declared before masks_, whose clock reads it, so it is initialised first.
  MonotonicTime now_ = kStart;
  HitMaskMap masks_{[this] { return now_; }};
};

TEST_F(HitMaskUpdateTest, ReportFillsEveryField) {
  ASSERT_EQ(update(pet_report()), "");
  const std::optional<HitMask> mask = entry("pet");
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->cols, 2u);
  EXPECT_EQ(mask->rows, 1u);
  EXPECT_EQ(mask->data, (std::vector<std::uint8_t>{0, 255}));
  EXPECT_TRUE(mask->interacting);
  EXPECT_EQ(mask->win_rect, (HitRect{-50, 10, 300, 200}));
  EXPECT_FALSE(mask->sticky);
  EXPECT_EQ(mask->region, (HitRect{-4, 5, 100, 80}));
  // The stamp is the map's own time at the write; the report carries none.
  EXPECT_EQ(mask->updated_at, kStart + 10ms);
}

TEST_F(HitMaskUpdateTest, LabelsAreExactKeys) {
  json args = pet_report();
  args["label"] = "PET";
  ASSERT_EQ(update(args), "");
  // A lookup that ignored case would find the "PET" entry here.
  EXPECT_FALSE(entry("pet"));
  EXPECT_TRUE(entry("PET"));
  args["label"] = nullptr;  // null is not given: "pet"
  ASSERT_EQ(update(args), "");
  EXPECT_TRUE(entry("pet"));
}

TEST_F(HitMaskUpdateTest, PartialOrEmptyRegionClearsTheEarlierOne) {
  struct Case {
    const char* name;
    json change;
  };
  // A null key counts as not given. A region needs all four keys and a positive width and height;
  // otherwise the report is still accepted, but without a region.
  const Case cases[] = {
      {"regionH missing", {{"regionH", nullptr}}},
      {"regionX missing", {{"regionX", nullptr}}},
      {"regionW zero", {{"regionW", 0}}},
      {"regionH negative", {{"regionH", -1}}},
  };
  for (const Case& c : cases) {
    // Puts a region back before each case, so the check below sees it removed and not merely
    // absent.
    ASSERT_EQ(update(pet_report()), "");
    ASSERT_TRUE(entry("pet")->region) << c.name;
    json args = pet_report();
    // json::update keeps the null as the key's value, where merge_patch would drop the key.
    args.update(c.change);
    ASSERT_EQ(update(args), "") << c.name;
    EXPECT_EQ(entry("pet")->region, std::nullopt) << c.name;
  }
}

TEST_F(HitMaskUpdateTest, StickyIsClearedWhenNotGiven) {
  json args = pet_report();
  args["sticky"] = true;
  ASSERT_EQ(update(args), "");
  EXPECT_TRUE(entry("pet")->sticky);
  // Flags do not carry over: a page has to send `sticky` with each report that needs it.
  ASSERT_EQ(update(pet_report()), "");
  EXPECT_FALSE(entry("pet")->sticky);
}

TEST_F(HitMaskUpdateTest, RepeatedReportOnlyRestamps) {
  ASSERT_EQ(update(pet_report()), "");
  HitMask first = *entry("pet");
  ASSERT_EQ(update(pet_report()), "");
  HitMask second = *entry("pet");
  // An unchanged report still has to renew the stamp, since a mask's age is measured from it.
  EXPECT_EQ(second.updated_at, first.updated_at + 10ms);
  first.updated_at = second.updated_at;
  EXPECT_EQ(second.data, first.data);
  EXPECT_EQ(second.region, first.region);
  EXPECT_EQ(second.win_rect, first.win_rect);
}

TEST_F(HitMaskUpdateTest, BadKeyLeavesTheEntryAsItWas) {
  ASSERT_EQ(update(pet_report()), "");
  const HitMask before = *entry("pet");
  struct Case {
    const char* name;
    json change;
    const char* key;  // the key the error names
  };
  // Two cells need exactly one packed byte, so both more and fewer are refused. 2147483648 is one
  // above the largest 32-bit signed value. In the last case two keys are bad and the error names
  // `rows`, which is read before `winX`.
  const Case cases[] = {
      {"data element 256", {{"data", {0, 256}}}, "data"},
      {"data element -1", {{"data", {-1}}}, "data"},
      {"data as a number", {{"data", 5}}, "data"},
      {"packed data not base64", {{"data", "g!=="}}, "data"},
      {"packed data unpadded", {{"data", "gA"}}, "data"},
      {"packed data a byte too long", {{"data", "gAA="}}, "data"},
      {"packed data with no bytes for two cells", {{"data", ""}}, "data"},
      {"negative cols", {{"cols", -1}}, "cols"},
      {"fractional cols", {{"cols", 12.5}}, "cols"},
      {"interacting missing", {{"interacting", nullptr}}, "interacting"},
      {"winW as text", {{"winW", "300"}}, "winW"},
      {"label not a string", {{"label", 5}}, "label"},
      {"sticky not a bool", {{"sticky", 1}}, "sticky"},
      {"regionY too large", {{"regionY", 2147483648LL}}, "regionY"},
      {"first bad key decides", {{"rows", -1}, {"winX", "x"}}, "rows"},
  };
  for (const Case& c : cases) {
    json args = pet_report();
    args.update(c.change);
    const std::string error = update(args);
    EXPECT_NE(error.find(std::string("`") + c.key + "`"), std::string::npos)
        << c.name << ": " << error;
    const HitMask after = *entry("pet");
    // The clock has moved 10 ms since, so an equal stamp means the map was not touched.
    EXPECT_EQ(after.updated_at, before.updated_at) << c.name;
    EXPECT_EQ(after.data, before.data) << c.name;
    EXPECT_EQ(after.cols, before.cols) << c.name;
  }
}

TEST_F(HitMaskUpdateTest, PackedCellsAreUnpackedOneBitEach) {
  struct Case {
    std::uint32_t cols, rows;
    const char* data;
    std::vector<std::uint8_t> cells;
  };
  // Nine cells take two bytes, which leaves 16 - 9 = 7 bits of padding.
  const Case cases[] = {
      {2, 1, "gA==", {1, 0}},
      // The first cell in the highest bit; the seven padding bits of the last byte are dropped.
      {3, 3, "oYA=", {1, 0, 1, 0, 0, 0, 0, 1, 1}},
      {4, 4, "//8=", std::vector<std::uint8_t>(16, 1)},
      {0, 5, "", {}},
  };
  for (const Case& c : cases) {
    json args = pet_report();
    args["cols"] = c.cols;
    args["rows"] = c.rows;
    args["data"] = c.data;
    ASSERT_EQ(update(args), "") << c.data;
    EXPECT_EQ(entry("pet")->data, c.cells) << c.data;
  }
}

// An array is not measured against cols x rows, unlike packed text. Such a grid does no harm
// later: the decision takes the mouse when there are no columns or the cell is past the data.
TEST_F(HitMaskUpdateTest, InconsistentGridIsStoredAsItComes) {
  json args = pet_report();
  args["cols"] = 0;
  args["rows"] = 7;
  args["data"] = {1, 2, 3};
  ASSERT_EQ(update(args), "");
  EXPECT_EQ(entry("pet")->cols, 0u);
  EXPECT_EQ(entry("pet")->data.size(), 3u);
}

}  // namespace
}  // namespace nuvel
