/*
 * Checks how typed command arguments are read out of JSON. Each table row names a reader, an
 * argument text and an outcome; read() calls that reader on the key `k` and flattens the result
 * into one string, so a single comparison serves all types. A missing key and a null are treated
 * alike: an error for a required value, `none` for an optional one. A value of the wrong kind is
 * an error for both.
 */
#include "framework/args.h"

#include <gtest/gtest.h>

#include <functional>

namespace nuvel::fw {
namespace {

using nlohmann::json;

// Each reader reduced to "ok: value as text" or "error: text".
std::string read(std::string_view reader, const Args& args, std::string_view key) {
  // `text` is called only on success, so the converters below never see a failed result.
  auto show = [](const auto& result, auto text) -> std::string {
    if (!result) return "error: " + result.error();
    return "ok: " + text(*result);
  };
  // Turns a converter for a plain value into one for an optional. The returned lambda holds its
  // own copy of `text`, so it can be used after opt() has returned: opt(num) gives "-7" for -7 and
  // "none" for an empty value.
  auto opt = [](auto text) {
    return [text](const auto& value) -> std::string { return value ? text(*value) : "none"; };
  };
  auto num = [](auto value) { return std::to_string(value); };
  auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
  auto str = [](const std::string& value) { return value; };
  if (reader == "boolean") return show(args.boolean(key), flag);
  if (reader == "optional_boolean") return show(args.optional_boolean(key), opt(flag));
  if (reader == "i32") return show(args.i32(key), num);
  if (reader == "optional_i32") return show(args.optional_i32(key), opt(num));
  if (reader == "u32") return show(args.u32(key), num);
  if (reader == "u64") return show(args.u64(key), num);
  // Printed as JSON, which keeps a fraction on whole numbers, so 12 reads "12.0"; std::to_string
  // would give "12.000000".
  if (reader == "f64") return show(args.f64(key), [](double v) { return json(v).dump(); });
  if (reader == "string") return show(args.string(key), str);
  if (reader == "optional_string") return show(args.optional_string(key), opt(str));
  if (reader == "bytes")
    return show(args.bytes(key), [](const std::vector<std::uint8_t>& v) { return json(v).dump(); });
  // A misspelled reader in the table ends up here, and as no row expects this text, that row
  // fails.
  return "unknown reader";
}

struct Case {
  const char* reader;
  const char* args;  // JSON text of the whole argument value
  // The whole text from read(), or `E ` and the reason alone when the error names the key.
  const char* expected;
};

// Fits only the key `k` and the command `cmd`, which the test body uses for every row.
constexpr const char* kPrefix = "error: invalid args `k` for command `cmd`: ";

class ArgsRule : public testing::TestWithParam<Case> {};

TEST_P(ArgsRule, ReadsOrRejects) {
  const Case& c = GetParam();
  json value = json::parse(c.args);
  Args args("cmd", value);
  std::string expected = c.expected;
  // "E expected a boolean" becomes the prefix followed by "expected a boolean"; substr(2) drops
  // the marker and its space. Errors about the arguments as a whole name no key, so their rows
  // spell out the full text.
  if (expected.starts_with("E ")) expected = kPrefix + expected.substr(2);
  EXPECT_EQ(read(c.reader, args, "k"), expected) << c.reader << " " << c.args;
}

// Integer ranges are tested on both sides of their limits: 2147483647 passes as i32 and 2147483648
// does not. 12.0 and 1e3 are whole numbers but are refused, because the JSON parser stores them as
// floating point. The same happens to 18446744073709551616, one more than u64 can hold. Arguments
// that are not an object fail even for optional readers, which would otherwise answer `none`.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgsRule,
    testing::Values(
        // Booleans are strict.
        Case{"boolean", R"({"k":true})", "ok: true"},
        Case{"boolean", R"({"k":false})", "ok: false"},
        Case{"boolean", R"({"k":1})", "E expected a boolean"},
        Case{"boolean", R"({"k":"true"})", "E expected a boolean"},
        Case{"boolean", R"({})", "E a value is required"},
        Case{"boolean", R"({"k":null})", "E a value is required"},
        Case{"optional_boolean", R"({})", "ok: none"},
        Case{"optional_boolean", R"({"k":null})", "ok: none"},
        Case{"optional_boolean", R"({"k":0})", "E expected a boolean"},
        // Integers inside their range, never with a fraction or exponent form.
        Case{"i32", R"({"k":-2147483648})", "ok: -2147483648"},
        Case{"i32", R"({"k":2147483647})", "ok: 2147483647"},
        Case{"i32", R"({"k":2147483648})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":-2147483649})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":12.5})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":12.0})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":1e3})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":"12"})", "E expected a signed 32-bit integer"},
        Case{"i32", R"({"k":true})", "E expected a signed 32-bit integer"},
        Case{"optional_i32", R"({"k":null})", "ok: none"},
        Case{"optional_i32", R"({"k":-7})", "ok: -7"},
        Case{"optional_i32", R"({"k":0.5})", "E expected a signed 32-bit integer"},
        Case{"u32", R"({"k":4294967295})", "ok: 4294967295"},
        Case{"u32", R"({"k":4294967296})", "E expected an unsigned 32-bit integer"},
        Case{"u32", R"({"k":-1})", "E expected an unsigned 32-bit integer"},
        Case{"u32", R"({"k":12.5})", "E expected an unsigned 32-bit integer"},
        Case{"u32", R"({})", "E a value is required"},
        Case{"u64", R"({"k":18446744073709551615})", "ok: 18446744073709551615"},
        Case{"u64", R"({"k":18446744073709551616})", "E expected an unsigned 64-bit integer"},
        Case{"u64", R"({"k":-1})", "E expected an unsigned 64-bit integer"},
        // f64 takes any number.
        Case{"f64", R"({"k":12})", "ok: 12.0"}, Case{"f64", R"({"k":-0.25})", "ok: -0.25"},
        Case{"f64", R"({"k":1e3})", "ok: 1000.0"},
        Case{"f64", R"({"k":"1"})", "E expected a number"},
        Case{"f64", R"({"k":null})", "E a value is required"},
        Case{"string", R"({"k":"窗口"})", "ok: 窗口"}, Case{"string", R"({"k":""})", "ok: "},
        Case{"string", R"({"k":5})", "E expected a string"},
        Case{"optional_string", R"({"k":null})", "ok: none"},
        Case{"optional_string", R"({"k":[]})", "E expected a string"},
        Case{"bytes", R"({"k":[0,128,255]})", "ok: [0,128,255]"},
        Case{"bytes", R"({"k":[]})", "ok: []"},
        Case{"bytes", R"({"k":[256]})", "E expected an array of integers 0 to 255"},
        Case{"bytes", R"({"k":[-1]})", "E expected an array of integers 0 to 255"},
        Case{"bytes", R"({"k":[1.5]})", "E expected an array of integers 0 to 255"},
        Case{"bytes", R"({"k":[true]})", "E expected an array of integers 0 to 255"},
        Case{"bytes", R"({"k":"abc"})", "E expected an array of integers 0 to 255"},
        // Unknown keys are ignored; arguments that are not an object are refused first.
        Case{"u32", R"({"k":3,"other":"x"})", "ok: 3"},
        Case{"optional_string", R"([1])",
             "error: invalid args for command `cmd`: expected a JSON object"},
        Case{"u32", R"("text")", "error: invalid args for command `cmd`: expected a JSON object"},
        Case{"optional_boolean", R"(null)",
             "error: invalid args for command `cmd`: expected a JSON object"}));

TEST(Args, NamesTheKeyAndTheCommand) {
  json value = json::parse(R"({"cols":12.5})");
  Args args("update_hit_mask", value);
  // The key and command differ from those in the table, so an error text with fixed names could
  // not pass both tests.
  EXPECT_EQ(args.u32("cols").error(),
            "invalid args `cols` for command `update_hit_mask`: expected an unsigned 32-bit "
            "integer");
}

TEST(Args, ValueAnswersAnyJsonAndNullWhenMissing) {
  json value = json::parse(R"({"payload":{"b":1,"a":[true]}})");
  Args args("show_update", value);
  // Parsed values are compared, so the different key order of the two texts does not matter.
  EXPECT_EQ(args.value("payload"), json::parse(R"({"a":[true],"b":1})"));
  // Unlike the typed readers, value() reports no error for a missing key.
  EXPECT_TRUE(args.value("missing").is_null());
  EXPECT_TRUE(args.require_object());
}

}  // namespace
}  // namespace nuvel::fw
