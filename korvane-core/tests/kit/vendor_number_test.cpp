/*
 * Pins how loosely typed numbers in vendor JSON are read. The raw decoder gives a double, or
 * nothing for a value it can't use, while the wire decoders give text, an absent value or an
 * error. The last test checks that the lenient raw decoder, used as a record field, does not hide
 * a repeated key.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "korvane-core/kit/vendor_number.h"

namespace kit = korvane::kit;

namespace {

std::optional<double> raw(std::string_view json) {
  auto v = kit::parse_json(json);
  // Checks that the JSON itself parses, so that an empty result speaks for the decoder and not for
  // a mistyped test input.
  EXPECT_TRUE(v) << json;
  return kit::decode_raw_number(*v);
}

TEST(VendorRaw, StringsNumbersAndOtherValues) {
  // Whole numbers beyond a double's precision round to the nearest one: 9007199254740993 is 2^53 +
  // 1 and reads as 2^53. A quoted number too small for a double becomes 0 and is not refused.
  const std::pair<std::string_view, double> present[] = {
      {R"("182.52")", 182.52},
      {"182.52", 182.52},
      {"12", 12.0},
      {R"("-3")", -3.0},
      {R"("+4")", 4.0},
      {R"("1e3")", 1000.0},
      {R"(".5")", 0.5},
      {R"("7.")", 7.0},
      {R"("007.5")", 7.5},
      {R"("2.5E-3")", 0.0025},
      {R"("1e-400")", 0.0},
      {"18446744073709551615", 18446744073709551616.0},
      {"9007199254740993", 9007199254740992.0},
  };
  for (auto [json, want] : present) {
    auto r = raw(json);
    ASSERT_TRUE(r) << json;
    EXPECT_EQ(*r, want) << json;
  }
  // Equality can't check these, since -0.0 equals 0.0 and NaN equals nothing, itself included.
  EXPECT_TRUE(std::signbit(*raw(R"("-0")")));
  EXPECT_TRUE(std::isnan(*raw(R"("NaN")")));
  EXPECT_TRUE(std::isnan(*raw(R"("-nan")")));
  EXPECT_EQ(*raw(R"("-INF")"), -HUGE_VAL);
  EXPECT_EQ(*raw(R"("Infinity")"), HUGE_VAL);
  // In quotes, an overflow reads as infinity; the bare number 1e400 is among the refused values
  // below.
  EXPECT_EQ(*raw(R"("1e400")"), HUGE_VAL);
  for (std::string_view json :
       {R"("")",        R"("None")", R"("N/A")",  R"("-")",     R"("+")",     R"(".")",     R"(" 1.5")", R"("1.5 ")",
        R"("1,234.5")", R"("12%")",  R"("0x1F")", R"("1_000")", R"("1.2.3")", R"("1e")",    "1e400",     "null",
        "true",         "false",     "[]",        "[1.5]",      "{}",         R"({"a": 1})"})
    EXPECT_FALSE(raw(json)) << json;
}

TEST(VendorWire, QuarterAndFactorForms) {
  auto quarter = [](std::string_view json) -> std::string {
    auto v = kit::parse_json(json);
    // The source decides the error text: Text adds the line and column, and the Tree source used
    // by factor leaves them out.
    auto r = kit::decode_wire_number(*v, kit::JsonSource::Text);
    if (!r) return r.error().to_string();
    return *r ? **r : "absent";
  };
  auto factor = [](std::string_view json) -> std::string {
    auto v = kit::parse_json(json);
    auto r = kit::decode_wire_integer(*v, kit::JsonSource::Tree);
    if (!r) return r.error().to_string();
    return *r ? **r : "absent";
  };
  // Only whole numbers written without a fraction get the "Q", so 3 reads and 3.0 fails. The last
  // row is 2^63, one past the largest int64_t. An empty string is kept as it is and differs from
  // null.
  const std::pair<std::string_view, std::string_view> q[] = {
      {"null", "absent"},
      {R"("Q1")", "Q1"},
      {"3", "Q3"},
      {"0", "Q0"},
      {"-1", "Q-1"},
      {R"("")", ""},
      {"3.0", "data did not match any variant of untagged enum Wire at line 1 column 3"},
      {"true", "data did not match any variant of untagged enum Wire at line 1 column 4"},
      {"9223372036854775808", "data did not match any variant of untagged enum Wire at line 1 column 19"},
  };
  for (auto [json, want] : q) EXPECT_EQ(quarter(json), want) << json;
  // Numbers lose a zero fraction (2.0 gives 2) and whole ones are clamped to the int64_t range,
  // while strings pass through unchanged, so "1.50" keeps its last zero.
  const std::pair<std::string_view, std::string_view> f[] = {
      {"2", "2"},
      {"2.0", "2"},
      {"0.5", "0.5"},
      {"-1.25", "-1.25"},
      {"0.0000001", "0.0000001"},
      {"9223372036854775808", "9223372036854775807"},
      {"1e20", "9223372036854775807"},
      {"-1e30", "-9223372036854775808"},
      {R"("1.50")", "1.50"},
      {R"("3:2")", "3:2"},
      {"null", "absent"},
      {"false", "data did not match any variant of untagged enum Wire"},
  };
  for (auto [json, want] : f) EXPECT_EQ(factor(json), want) << json;
}

TEST(VendorRaw, AsRecordFieldDuplicatesStillFail) {
  auto v = kit::parse_json(R"({"open": "1.5", "open": null})");
  kit::RecordReader r(*v, kit::JsonSource::Text, "Quote", 1);
  // Either value of "open" would be acceptable by itself, and the field has a default, so the
  // repeated key is the only thing left to fail. The error comes out at finish().
  r.field_with_or("open", std::optional<double>{}, kit::raw_field);
  auto ok = r.finish();
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().message, "duplicate field `open`");
}

}  // namespace
