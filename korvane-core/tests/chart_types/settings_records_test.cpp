/*
 * Checks how the settings records of the chart types are written to JSON and read back. A writer
 * turns a record into a JsonValue object; its reader accepts such an object, or an array of values
 * in declared order, and returns the record or an error whose text is compared word for word. Many
 * cases take a default record, change one member through with, and run the reader through
 * error_of, which gives ok or the error text. Field names, field order, defaults and messages are
 * all fixed by these expectations.
 */
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/footprint_settings.h"
#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/chart_types/sweep_detector.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {
namespace {

using kit::JsonSource;
using kit::JsonValue;

// A text that does not parse marks the test as failed but does not stop it: the caller gets a
// default JsonValue and carries on, so the message with the bad text is the one to look at first.
JsonValue parse(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : JsonValue();
}

// Collects the keys into a set, so comparisons do not depend on member order.
std::set<std::string> keys_of(const JsonValue& o) { return {o.keys().begin(), o.keys().end()}; }

// Reduces a read to one string, so a table row needs a single expected value for both success and
// failure. T must be named by the caller because it cannot be deduced from the read callable. Read
// is called with the parsed value and the source kind, which decides whether a repeated key is
// refused.
template <class T, class Read>
std::string error_of(Read read, std::string_view text, JsonSource src = JsonSource::Tree) {
  std::expected<T, kit::JsonError> r = read(parse(text), src);
  if (r) return "ok";
  return r.error().to_string();
}

// The object with one member replaced (or removed when value is empty).
std::string with(const JsonValue& base, std::string_view key, std::string_view value) {
  // Builds a copy without the key and then adds the new value, so the same call replaces a member,
  // adds an unknown one or, with an empty value, leaves it out. The value is JSON text, so a
  // string needs its own quotes. The result is text too, and chained calls have to parse it again.
  JsonValue o = JsonValue::object();
  for (std::size_t i = 0; i < base.size(); ++i)
    if (base.keys()[i] != key) o.set(base.keys()[i], base.items()[i]);
  if (!value.empty()) o.set(key, parse(value));
  return kit::to_json_text(o);
}

TEST(StudySettings, DefaultsRoundTripWithEveryKey) {
  const TpoSettings tpo;
  const VpvrSettings vpvr;
  const HeatmapSettings hm;
  const RenkoParams renko;
  const FootprintSettings fp;
  const SweepDetectorConfig sweep;
  JsonValue chart = JsonValue::object();
  chart.set("tpo_settings", tpo_settings_to_value(tpo));
  chart.set("vpvr_settings", vpvr_settings_to_value(vpvr));
  chart.set("heatmap_settings", heatmap_settings_to_value(hm));
  chart.set("renko_params", renko_params_to_value(renko));
  chart.set("footprint_settings", footprint_settings_to_value(fp));
  chart.set("sweep_settings", sweep_detector_config_to_value(sweep));
  // The six names are compared as a whole set, so a missing or an additional record both fail.
  EXPECT_EQ(keys_of(chart), (std::set<std::string>{"footprint_settings", "heatmap_settings", "renko_params",
                                                   "sweep_settings", "tpo_settings", "vpvr_settings"}));
  // The sizes count the written members, so a field added to a record or left out by its writer
  // changes one of these numbers.
  EXPECT_EQ(chart.find("tpo_settings")->size(), 38u);
  EXPECT_EQ(chart.find("vpvr_settings")->size(), 16u);
  EXPECT_EQ(chart.find("heatmap_settings")->size(), 19u);
  EXPECT_EQ(chart.find("renko_params")->size(), 2u);
  EXPECT_EQ(chart.find("footprint_settings")->size(), 26u);
  EXPECT_EQ(chart.find("sweep_settings")->size(), 7u);

  // Through text, as stored.
  const JsonValue back = parse(kit::to_json_text(chart));
  // Comparing the returned expected with a plain record is true only when it holds a value and
  // that value is equal, so a failed read fails the check without being dereferenced.
  EXPECT_EQ(read_tpo_settings(*back.find("tpo_settings")), tpo);
  EXPECT_EQ(read_vpvr_settings(*back.find("vpvr_settings")), vpvr);
  EXPECT_EQ(read_heatmap_settings(*back.find("heatmap_settings")), hm);
  EXPECT_EQ(read_renko_params(*back.find("renko_params")), renko);
  EXPECT_EQ(deserialize_footprint_settings(*back.find("footprint_settings")), fp);
  EXPECT_EQ(read_sweep_detector_config(*back.find("sweep_settings")), sweep);

  // An absent atr_period is written as null and not left out, and a whole float keeps its decimal
  // point.
  EXPECT_EQ(kit::to_json_text(renko_params_to_value(renko)), R"({"atr_period":null,"brick_size":50.0})");
  EXPECT_EQ(kit::to_json_text(*chart.find("tpo_settings")->find("poc_color")), R"({"a":255,"b":60,"g":190,"r":240})");
  // The default is the float nearest to 0.7. It is written with its value as a double, hence
  // 0.699999988079071, and reads back to the same float.
  EXPECT_EQ(kit::to_json_text(*chart.find("tpo_settings")->find("va_pct")), "0.699999988079071");
  EXPECT_EQ(kit::to_json_text(*chart.find("tpo_settings")->find("timezone")), R"("Local")");
}

TEST(StudySettings, WriterValueForms) {
  TpoSettings tpo;
  tpo.timezone = TpoTimezone::fixed(-300);
  tpo.alignment = TpoAlignment::CustomMinutes;
  tpo.tick_size = std::nanf("");
  tpo.poc_color = {1, 2, 3, 0};
  const JsonValue t = tpo_settings_to_value(tpo);
  // A timezone with a payload is written as an object with one key, the variant name, and the
  // payload as its value. Variants without a payload, such as CustomMinutes below, are written as
  // a plain string.
  EXPECT_EQ(kit::to_json_text(*t.find("timezone")), R"({"FixedOffsetMinutes":-300})");
  EXPECT_EQ(kit::to_json_text(*t.find("alignment")), R"("CustomMinutes")");
  EXPECT_TRUE(t.find("tick_size")->is_null());
  EXPECT_EQ(t.find("poc_color")->size(), 4u);
  auto again = read_tpo_settings(t);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->tick_size, 1.0f);  // null reads as the default
  EXPECT_EQ(again->timezone, TpoTimezone::fixed(-300));

  HeatmapSettings hm;
  hm.colormap = HeatmapColormap::Grayscale;
  hm.alignment = HeatmapAlignment::FixedPixels;
  const JsonValue h = heatmap_settings_to_value(hm);
  EXPECT_EQ(kit::to_json_text(*h.find("colormap")), R"("Grayscale")");
  EXPECT_EQ(kit::to_json_text(*h.find("alignment")), R"("FixedPixels")");
  // A negative brick size is written as it stands; the writer does not clamp it.
  EXPECT_EQ(kit::to_json_text(renko_params_to_value({-5.0f, 14})), R"({"atr_period":14,"brick_size":-5.0})");
  VpvrSettings vp;
  vp.mode = ProfileMode::Delta;
  vp.origin = VpvrOrigin::Left;
  // Two non-default enum members go through the writer and reader, which catches a variant name
  // that only one side knows.
  EXPECT_EQ(read_vpvr_settings(vpvr_settings_to_value(vp)), vp);
}

TEST(StudySettings, EveryWrittenValueReadsBack) {
  // 1e39 is beyond a 32-bit float: it could only be written as null, so it is out of range at
  // once (its record is set aside as stored); a non-finite value written as null reads again.
  auto beyond = read_renko_params(parse(R"({"brick_size": 1e39})"));
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message, "number out of range");
  const std::string saved =
      kit::to_json_text(renko_params_to_value({std::numeric_limits<float>::infinity(), std::nullopt}));
  EXPECT_EQ(saved, R"({"atr_period":null,"brick_size":null})");
  auto again = read_renko_params(parse(saved));
  ASSERT_TRUE(again) << again.error().to_string();
  // Infinity comes back as NaN, since null no longer tells which non-finite value was written.
  EXPECT_TRUE(std::isnan(again->brick_size));
  // The array form follows declared order, brick_size and then atr_period, and null is accepted
  // for both.
  EXPECT_TRUE(read_renko_params(parse("[null, null]")));

  VpvrSettings vp;
  // Positive infinity, negative infinity and NaN all become null, and in this record null reads as
  // NaN. TpoSettings differs: there a null tick_size reads as the default.
  vp.profile_width = std::numeric_limits<float>::infinity();
  vp.tick_size = std::nanf("");
  vp.poc_thickness = -std::numeric_limits<float>::infinity();
  vp.va_pct = std::nanf("");
  auto back = read_vpvr_settings(parse(kit::to_json_text(vpvr_settings_to_value(vp))));
  ASSERT_TRUE(back) << back.error().to_string();
  // The fields are checked one by one because NaN is not equal to itself, so comparing whole
  // records would not do. The finite row_count shows that the other members are unaffected.
  EXPECT_TRUE(std::isnan(back->profile_width));
  EXPECT_TRUE(std::isnan(back->tick_size));
  EXPECT_TRUE(std::isnan(back->poc_thickness));
  EXPECT_TRUE(std::isnan(back->va_pct));
  EXPECT_EQ(back->row_count, vp.row_count);
}

TEST(StudySettings, TpoReading) {
  const JsonValue full = tpo_settings_to_value(TpoSettings{});
  // Only the 29 required keys: the rest take their defaults.
  JsonValue req = parse(with(full, "timezone", ""));
  // These eight keys and the timezone removed above are the nine optional ones: 38 - 9 = 29. Since
  // with returns text, each step parses the result before removing the next key.
  for (const char* k : {"tick_size", "profile_width", "va_pct", "volume_width", "show_vah_line", "show_val_line",
                        "show_range_lines", "range_line_color"})
    req = parse(with(req, k, ""));
  EXPECT_EQ(req.size(), 29u);
  EXPECT_EQ(read_tpo_settings(req), TpoSettings{});

  // Gives error_of a callable that takes both the value and the source; the direct calls in this
  // test use the reader's default source.
  auto read = [](const JsonValue& v, JsonSource s) { return read_tpo_settings(v, s); };
  struct Case {
    std::string_view key, value, want;
  };
  // Each row changes one member of the complete default record. A wrong JSON type gives invalid
  // type, while a right type outside the range gives invalid value: 90.5 is not an integer at all,
  // but 2147483648 is one past the largest i32. Null is accepted for the float va_pct but not for
  // a boolean, a color or the timezone, although these may be left out. A variant without payload
  // can be a string or an object with one key holding null, and unknown keys such as legacy are
  // ignored.
  const Case cases[] = {
      {"va_pct", "null", "ok"},
      {"show_vah_line", "null", "invalid type: null, expected a boolean"},
      {"range_line_color", "null", "invalid type: null, expected struct TpoColor"},
      {"timezone", "null", "invalid type: null, expected string or map"},
      {"timezone", R"({"Utc": null})", "ok"},
      {"timezone", R"("FixedOffsetMinutes")", "invalid type: unit variant, expected newtype variant"},
      {"timezone", R"({"FixedOffsetMinutes": 2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"timezone", R"({"FixedOffsetMinutes": 90.5})", "invalid type: floating point `90.5`, expected i32"},
      {"alignment", R"("daily")", "unknown variant `daily`, expected one of `Daily`, `Weekly`, `CustomMinutes`"},
      {"alignment", R"({"CustomMinutes": 240})", "invalid type: integer `240`, expected unit"},
      {"alignment", "{}", "invalid value: map, expected map with a single key"},
      {"alignment", R"({"Daily": null, "Weekly": null})", "invalid value: map, expected map with a single key"},
      {"alignment", "0", "invalid type: integer `0`, expected string or map"},
      {"row_count", "2.5", "invalid type: floating point `2.5`, expected u32"},
      {"row_count", "-1", "invalid value: integer `-1`, expected u32"},
      {"custom_session_minutes", "0", "ok"},
      {"poc_color", R"({"r": 300, "g": 0, "b": 0, "a": 255})", "invalid value: integer `300`, expected u8"},
      {"poc_color", "[34, 197, 94, 200]", "ok"},
      {"legacy", "1", "ok"},
      {"show_letters", "", "missing field `show_letters`"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of<TpoSettings>(read, with(full, c.key, c.value)), c.want) << c.key << c.value;
  EXPECT_EQ(read_tpo_settings(parse(with(full, "timezone", R"({"FixedOffsetMinutes": 330})")))->timezone,
            TpoTimezone::fixed(330));
  // The variant functions take the name and a pointer to the payload, with a null pointer for a
  // bare name. Utc and Weekly need no payload, so the number passed to Weekly is refused.
  const JsonValue minutes(-300);
  EXPECT_EQ(tpo_timezone_from_variant("FixedOffsetMinutes", &minutes), TpoTimezone::fixed(-300));
  EXPECT_EQ(tpo_timezone_from_variant("Utc", nullptr), TpoTimezone::utc());
  EXPECT_EQ(tpo_alignment_variant_id("Weekly", nullptr), TpoAlignment::Weekly);
  EXPECT_EQ(tpo_alignment_variant_id("Weekly", &minutes).error().to_string(),
            "invalid type: integer `-300`, expected unit");
  // The first missing key in declared order is named.
  EXPECT_EQ(error_of<TpoSettings>(read, with(parse(with(full, "ib_color", "")), "period_minutes", "")),
            "missing field `period_minutes`");

  // Array form: 38 values, nulls allowed for the four floats.
  JsonValue arr = JsonValue::array();
  const TpoSettings d;
  // Array elements carry no names, so this list has to match the declared field order exactly. The
  // array is filled by looking up each name in the written default record.
  const char* order[] = {"alignment",
                         "custom_session_minutes",
                         "period_minutes",
                         "timezone",
                         "fixed_ticks",
                         "tick_size",
                         "row_count",
                         "profile_width",
                         "show_letters",
                         "compressed",
                         "show_poc",
                         "show_value_area",
                         "va_pct",
                         "poc_color",
                         "va_color",
                         "va_edge_color",
                         "show_vah_line",
                         "show_val_line",
                         "show_range_lines",
                         "range_line_color",
                         "show_single_prints",
                         "single_print_color",
                         "show_tails",
                         "tail_buy_color",
                         "tail_sell_color",
                         "min_tail_length",
                         "show_initial_balance",
                         "ib_periods",
                         "ib_color",
                         "show_volume_profile",
                         "volume_color",
                         "volume_width",
                         "letter_up_color",
                         "letter_down_color",
                         "letter_mid_color",
                         "session_separator_color",
                         "show_session_separators",
                         "show_day_type_label"};
  // va_pct is replaced by null, so the comparison below also shows that null gives the default in
  // the array form.
  for (const char* k : order) arr.push(std::string_view(k) == "va_pct" ? JsonValue() : *full.find(k));
  EXPECT_EQ(read_tpo_settings(arr), d);
  JsonValue short_arr = JsonValue::array();
  // One element too few is an error even though the object form allows missing keys, and one too
  // many is refused as well, with a different message.
  for (std::size_t i = 0; i < 37; ++i) short_arr.push(arr.items()[i]);
  EXPECT_EQ(read_tpo_settings(short_arr).error().to_string(),
            "invalid length 37, expected struct TpoSettings with 38 elements");
  arr.push(JsonValue(true));
  EXPECT_EQ(read_tpo_settings(arr).error().to_string(), "invalid length 39, expected fewer elements in array");

  // Read straight from text, a repeated key is refused with its position.
  EXPECT_EQ(error_of<TpoSettings>(read, R"({"alignment": "Daily", "alignment": "Weekly"})", JsonSource::Text),
            "duplicate field `alignment` at line 1 column 34");
}

TEST(StudySettings, HeatmapReading) {
  const JsonValue full = heatmap_settings_to_value(HeatmapSettings{});
  auto read = [](const JsonValue& v, JsonSource s) { return read_heatmap_settings(v, s); };
  JsonValue req = full;
  // The four keys with defaults are removed one after another, leaving 19 - 4 = 15 required ones.
  for (const char* k : {"intensity_gamma", "intensity_threshold", "max_percentile", "min_column_px"})
    req = parse(with(req, k, ""));
  EXPECT_EQ(req.size(), 15u);
  EXPECT_EQ(read_heatmap_settings(req), HeatmapSettings{});
  // An integer is accepted where a float is expected, and null gives the field's default of 0.85.
  EXPECT_EQ(read_heatmap_settings(parse(with(full, "intensity_gamma", "1")))->intensity_gamma, 1.0f);
  EXPECT_EQ(read_heatmap_settings(parse(with(full, "intensity_gamma", "null")))->intensity_gamma, 0.85f);
  // DepthClassic is accepted on reading but becomes Korvane, and the record is written back under
  // that name. Stored text with the first name therefore changes once it is read and saved.
  auto dc = read_heatmap_settings(parse(with(full, "colormap", R"("DepthClassic")")));
  ASSERT_TRUE(dc);
  EXPECT_EQ(dc->colormap, HeatmapColormap::Korvane);
  EXPECT_EQ(kit::to_json_text(*heatmap_settings_to_value(*dc).find("colormap")), R"("Korvane")");
  EXPECT_EQ(read_heatmap_settings(parse(with(full, "colormap", R"({"Viridis": null})")))->colormap,
            HeatmapColormap::Viridis);
  struct Case {
    std::string_view key, value, want;
  };
  // Variant names are case-sensitive, so korvane is unknown. Integers must be written as integers:
  // even 1.0 is refused for a color channel, and 256 is one past the u8 range. depth_levels
  // accepts 0, as the reader checks the type and not whether the number makes sense. A color may
  // be an array of exactly four values or an object, where the first missing channel is named.
  const Case cases[] = {
      {"intensity_gamma", R"("1")", "invalid type: string \"1\", expected f32"},
      {"show_mid_line", "null", "invalid type: null, expected a boolean"},
      {"candle_alpha", "256", "invalid value: integer `256`, expected u8"},
      {"candle_alpha", "12.5", "invalid type: floating point `12.5`, expected u8"},
      {"depth_levels", "0", "ok"},
      {"colormap", R"("korvane")",
       "unknown variant `korvane`, expected one of `DepthClassic`, `Korvane`, `Viridis`, `Plasma`, `Inferno`, "
       "`Magma`, `Hot`, `Cool`, `Grayscale`, `Jet`"},
      {"colormap", R"({"Viridis": 1})", "invalid type: integer `1`, expected unit"},
      {"bid_tint", "[10, 20, 30]", "invalid length 3, expected struct HmColor with 4 elements"},
      {"bid_tint", "[10, 20, 30, 255, 0]", "invalid length 5, expected fewer elements in array"},
      {"bid_tint", R"({"r": 1.0, "g": 20, "b": 30, "a": 255})", "invalid type: floating point `1.0`, expected u8"},
      {"bid_tint", R"({"r": 1, "b": 30})", "missing field `g`"},
      {"anything", "[1, {}]", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<HeatmapSettings>(read, with(full, c.key, c.value)), c.want) << c.key;
  // An unknown key inside the color object is ignored, just as one at the top level is.
  EXPECT_EQ(
      read_heatmap_settings(parse(with(full, "bid_tint", R"({"r": 10, "g": 20, "b": 30, "a": 255, "note": "x"})")))
          ->bid_tint,
      (HmColor{10, 20, 30, 255}));
  // alignment is second in the declared order and price_rows sixth, so alignment is named although
  // both are missing.
  EXPECT_EQ(error_of<HeatmapSettings>(read, with(parse(with(full, "alignment", "")), "price_rows", "")),
            "missing field `alignment`");

  // Positions for the array form, in declared order. The last entry, min_column_px, has a default,
  // which matters for the shortened arrays below.
  const char* order[] = {"colormap",
                         "alignment",
                         "depth_levels",
                         "sample_interval_ms",
                         "history_slots",
                         "price_rows",
                         "intensity_gamma",
                         "intensity_threshold",
                         "max_percentile",
                         "show_mid_line",
                         "show_last_price_line",
                         "show_candle_overlay",
                         "candle_alpha",
                         "split_bid_ask",
                         "bid_tint",
                         "ask_tint",
                         "auto_fit_to_buffer",
                         "use_log_scale",
                         "min_column_px"};
  JsonValue arr = JsonValue::array();
  for (const char* k : order) arr.push(std::string_view(k) == "intensity_threshold" ? JsonValue() : *full.find(k));
  EXPECT_EQ(read_heatmap_settings(arr), HeatmapSettings{});
  // With 18 elements only min_column_px is missing, and it takes its default of 2. With 17 the
  // required use_log_scale is missing too, so the read fails and reports the length.
  JsonValue a18 = JsonValue::array(), a17 = JsonValue::array();
  for (std::size_t i = 0; i < 18; ++i) a18.push(arr.items()[i]);
  for (std::size_t i = 0; i < 17; ++i) a17.push(arr.items()[i]);
  EXPECT_EQ(read_heatmap_settings(a18)->min_column_px, 2.0f);
  EXPECT_EQ(read_heatmap_settings(a17).error().to_string(),
            "invalid length 17, expected struct HeatmapSettings with 19 elements");
  // A value that is neither an object nor an array is refused with the name of the record.
  EXPECT_EQ(read_heatmap_settings(JsonValue(3)).error().to_string(),
            "invalid type: integer `3`, expected struct HeatmapSettings");
}

TEST(StudySettings, VpvrReading) {
  const JsonValue full = vpvr_settings_to_value(VpvrSettings{});
  auto read = [](const JsonValue& v, JsonSource s) { return read_vpvr_settings(v, s); };
  struct Case {
    std::string_view key, value, want;
  };
  // va_pct is required here, while TpoSettings fills it in when it is left out. 4294967296 is one
  // past the largest u32, so it is a value error, and 20.5 is a type error. The largest u32 itself
  // is accepted further down.
  const Case cases[] = {
      {"va_pct", "", "missing field `va_pct`"},
      {"profile_width", "null", "ok"},  // the writer's form of a value that is not finite
      {"mode", R"("volume")", "unknown variant `volume`, expected one of `Standard`, `Delta`, `Volume`"},
      {"row_count", "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"row_count", "20.5", "invalid type: floating point `20.5`, expected u32"},
      {"extra", "true", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<VpvrSettings>(read, with(full, c.key, c.value)), c.want) << c.key;
  EXPECT_EQ(read_vpvr_settings(parse(with(full, "mode", R"("Volume")")))->mode, ProfileMode::Volume);
  // Both spellings of a variant work here as well: the bare name, and an object whose only key is
  // the name with null as its value.
  EXPECT_EQ(read_vpvr_settings(parse(with(full, "mode", R"({"Delta": null})")))->mode, ProfileMode::Delta);
  EXPECT_EQ(read_vpvr_settings(parse(with(full, "origin", R"("Left")")))->origin, VpvrOrigin::Left);
  EXPECT_EQ(read_vpvr_settings(parse(with(full, "profile_width", "1")))->profile_width, 1.0f);
  EXPECT_EQ(read_vpvr_settings(parse(with(full, "row_count", "4294967295")))->row_count, 4294967295u);
  // mode is declared first, so it is reported ahead of va_pct, which is declared last.
  EXPECT_EQ(error_of<VpvrSettings>(read, with(parse(with(full, "va_pct", "")), "mode", "")), "missing field `mode`");
  // Declared order again; va_pct is last and has no default.
  const char* order[] = {"mode",          "origin",          "profile_width", "show_values", "buy_color", "sell_color",
                         "neutral_color", "fixed_ticks",     "tick_size",     "row_count",   "show_poc",  "poc_color",
                         "poc_thickness", "show_value_area", "va_color",      "va_pct"};
  JsonValue arr = JsonValue::array();
  for (const char* k : order) arr.push(*full.find(k));
  EXPECT_EQ(read_vpvr_settings(arr), VpvrSettings{});
  // Dropping the last element fails, unlike in HeatmapSettings, because va_pct must be present.
  JsonValue a15 = JsonValue::array();
  for (std::size_t i = 0; i < 15; ++i) a15.push(arr.items()[i]);
  EXPECT_EQ(read_vpvr_settings(a15).error().to_string(),
            "invalid length 15, expected struct VpvrSettings with 16 elements");
  arr.push(JsonValue(1));
  EXPECT_EQ(read_vpvr_settings(arr).error().to_string(), "invalid length 17, expected fewer elements in array");
}

TEST(StudySettings, RenkoAndSweepReading) {
  auto renko = [](const JsonValue& v, JsonSource s) { return read_renko_params(v, s); };
  // period is the expected atr_period and is compared only in rows that should read as ok.
  struct RenkoCase {
    std::string_view text;
    std::string_view want;
    std::optional<std::uint64_t> period;
  };
  // In an object atr_period may be absent or null, and both mean no period. The array form needs
  // both places filled, so [50] fails while [50, null] reads. The period is unsigned, so -1 is a
  // value error.
  const RenkoCase rc[] = {
      {R"({"brick_size": 50})", "ok", std::nullopt},
      {R"({"brick_size": 50, "atr_period": null})", "ok", std::nullopt},
      {R"({"brick_size": 50, "atr_period": 14})", "ok", 14},
      {"[50, null]", "ok", std::nullopt},
      {R"({"atr_period": 14})", "missing field `brick_size`", {}},
      {R"({"brick_size": null})", "ok", std::nullopt},
      {"[50]", "invalid length 1, expected struct RenkoParams with 2 elements", {}},
      {"[50, 14, 1]", "invalid length 3, expected fewer elements in array", {}},
      {R"({"brick_size": 5, "atr_period": 14.5})", "invalid type: floating point `14.5`, expected u64", {}},
      {R"({"brick_size": 5, "atr_period": -1})", "invalid value: integer `-1`, expected u64", {}},
      {"true", "invalid type: boolean `true`, expected struct RenkoParams", {}},
  };
  for (const RenkoCase& c : rc) {
    EXPECT_EQ(error_of<RenkoParams>(renko, c.text), c.want) << c.text;
    // Reading a member through an expected that holds an error is undefined, so the second read is
    // limited to the rows that succeed.
    if (c.want == "ok") {
      EXPECT_EQ(read_renko_params(parse(c.text))->atr_period, c.period) << c.text;
    }
  }

  const JsonValue full = sweep_detector_config_to_value(SweepDetectorConfig{});
  auto sweep = [](const JsonValue& v, JsonSource s) { return read_sweep_detector_config(v, s); };
  struct Case {
    std::string_view key, value, want;
  };
  // The window is a signed 64-bit number, so -5 reads and 9223372036854775808, one past the
  // maximum, does not. history_cap is unsigned 64-bit: its largest value, 18446744073709551615,
  // reads and -1 does not. The notionals are doubles and accept null.
  const Case cases[] = {
      {"history_cap", "", "missing field `history_cap`"},
      {"max_aggregate_window_ms", "-5", "ok"},
      {"max_aggregate_window_ms", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"max_aggregate_window_ms", "100.0", "invalid type: floating point `100.0`, expected i64"},
      {"small_notional", "null", "ok"},
      {"large_notional", "\"x\"", "invalid type: string \"x\", expected f64"},
      {"history_cap", "-1", "invalid value: integer `-1`, expected u64"},
      {"history_cap", "18446744073709551615", "ok"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of<SweepDetectorConfig>(sweep, with(full, c.key, c.value)), c.want) << c.key << c.value;
  // The threshold is given as an integer and stored as a double.
  EXPECT_EQ(read_sweep_detector_config(parse(with(full, "small_notional", "25000")))->small_notional, 25000.0);
  // A non-finite threshold is written as null and reads back as the default.
  SweepDetectorConfig odd;
  odd.medium_notional = std::numeric_limits<double>::infinity();
  auto back = read_sweep_detector_config(parse(kit::to_json_text(sweep_detector_config_to_value(odd))));
  ASSERT_TRUE(back) << back.error().to_string();
  // Infinity is lost on saving: the threshold comes back as 100000, the default, and not as NaN as
  // the VpvrSettings floats do.
  EXPECT_EQ(back->medium_notional, 100000.0);
  // An empty object lacks all required keys, and the first in declared order is named.
  EXPECT_EQ(error_of<SweepDetectorConfig>(sweep, "{}"), "missing field `max_aggregate_window_ms`");
  // The array needs exactly seven values; five and eight fail with the two different length
  // messages.
  EXPECT_EQ(error_of<SweepDetectorConfig>(sweep, "[100, 3, 3, 1, 2]"),
            "invalid length 5, expected struct SweepDetectorConfig with 7 elements");
  EXPECT_EQ(error_of<SweepDetectorConfig>(sweep, "[100, 3, 3, 1, 2, 3, 4, 5]"),
            "invalid length 8, expected fewer elements in array");
}

TEST(FootprintSettingsRecord, Reading) {
  const JsonValue full = footprint_settings_to_value(FootprintSettings{});
  auto read = [](const JsonValue& v, JsonSource s) { return deserialize_footprint_settings(v, s); };
  EXPECT_EQ(error_of<FootprintSettings>(read, "{}"), "missing field `render_mode`");
  JsonValue req = full;
  // These four have defaults, so 26 - 4 = 22 keys are required.
  for (const char* k : {"threshold_filter", "poc_thickness", "imbalance_ratio", "imbalance_threshold_filter"})
    req = parse(with(req, k, ""));
  EXPECT_EQ(req.size(), 22u);
  EXPECT_EQ(deserialize_footprint_settings(req), FootprintSettings{});
  // A null thickness takes the default of 1.5, and the integer 2 is accepted for a float ratio.
  EXPECT_EQ(deserialize_footprint_settings(parse(with(full, "poc_thickness", "null")))->poc_thickness, 1.5f);
  EXPECT_EQ(deserialize_footprint_settings(parse(with(full, "imbalance_ratio", "2")))->imbalance_ratio, 2.0f);
  EXPECT_EQ(deserialize_footprint_settings(parse(with(full, "candle_layout", R"({"Outline": null})")))->candle_layout,
            CandleLayout::Outline);
  // An array color is read in the order r, g, b, a.
  EXPECT_EQ(deserialize_footprint_settings(parse(with(full, "buy_color", "[255, 0, 0, 255]")))->buy_color,
            (FpColor{255, 0, 0, 255}));
  EXPECT_EQ(deserialize_footprint_settings(parse(with(full, "stacked_imbalances", "0")))->stacked_imbalances, 0u);
  struct Case {
    std::string_view key, value, want;
  };
  // The wording depends on the number of variants: scale_grading has two and lists them with or,
  // while render_mode has three and uses one of. An enum given as an array is refused by type
  // before any name is looked at.
  const Case cases[] = {
      {"candle_layout", R"({"Outline": 1})", "invalid type: integer `1`, expected unit"},
      {"candle_layout", R"({"Bar": null, "Hidden": null})", "invalid value: map, expected map with a single key"},
      {"candle_layout", "[]", "invalid type: sequence, expected string or map"},
      {"render_mode", R"("standard")", "unknown variant `standard`, expected one of `Standard`, `Delta`, `Volume`"},
      {"scale_grading", R"("Visible")", "unknown variant `Visible`, expected `IndividualCandle` or `VisibleRange`"},
      {"buy_color", "[256, 0, 0, 255]", "invalid value: integer `256`, expected u8"},
      {"buy_color", "[1, 2, 3]", "invalid length 3, expected struct FpColor with 4 elements"},
      {"stacked_imbalances", "-1", "invalid value: integer `-1`, expected u32"},
      {"hide_text", "null", "invalid type: null, expected a boolean"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of<FootprintSettings>(read, with(full, c.key, c.value)), c.want) << c.key << c.value;
  // Elements are read in order, so the bad first element is reported and the short length is never
  // reached. In the next case the elements present are readable, and the length is the error.
  EXPECT_EQ(error_of<FootprintSettings>(read, "[1, 2]"), "invalid type: integer `1`, expected string or map");
  EXPECT_EQ(error_of<FootprintSettings>(read, R"(["Standard", "VisibleRange", 0])"),
            "invalid length 3, expected struct FootprintSettings with 26 elements");
  EXPECT_EQ(error_of<FootprintSettings>(read, "true"),
            "invalid type: boolean `true`, expected struct FootprintSettings");
  // From text a repeated key is an error; in a value tree the last one is kept.
  const std::string dup = R"({"hide_text": true, "hide_text": false})";
  // Column 31 is the closing quote of the second hide_text, which starts at column 21.
  EXPECT_EQ(error_of<FootprintSettings>(read, dup, JsonSource::Text),
            "duplicate field `hide_text` at line 1 column 31");
  FootprintSettings fp;
  fp.render_mode = ProfileMode::Volume;
  fp.candle_layout = CandleLayout::Bar;
  fp.threshold_filter = 2.5f;
  // The same record goes back once as a value tree and once through printed text with
  // read_json_text, so 2.5 and the two enum names must survive both paths.
  EXPECT_EQ(deserialize_footprint_settings(footprint_settings_to_value(fp)), fp);
  EXPECT_EQ(kit::read_json_text<FootprintSettings>(kit::to_json_text(footprint_settings_to_value(fp))), fp);
}

}  // namespace
}  // namespace korvane::chart_types
