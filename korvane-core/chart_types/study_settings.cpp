/*
 * Reads and writes the settings records of the TPO, VPVR, Renko and heatmap studies as JSON. Name
 * tables and variant readers handle the enumerations, small codec types wrap them, and one field
 * list per record ties columns to members and codecs. The public functions at the end pass whole
 * records to the kit's row writer and reader, which work column by column. Timezones take a path
 * of their own, because one of their variants carries a number.
 */
#include "korvane-core/chart_types/study_settings.h"

#include <array>
#include <limits>

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

namespace korvane::chart_types {

namespace {

using kit::JsonError;
using kit::JsonSource;
using kit::JsonValue;

// Position is meaning in these tables: readers cast the matched index to the enumeration and
// writers index by the enumerator's value. Reordering names without the enumerators would silently
// change what stored settings mean.
constexpr std::array<std::string_view, 3> kTpoAlignments{"Daily", "Weekly", "CustomMinutes"};
// timezone_variant tests for index 2, so FixedOffsetMinutes must stay third.
constexpr std::array<std::string_view, 3> kTpoTimezones{"Utc", "Local", "FixedOffsetMinutes"};
constexpr std::array<std::string_view, 2> kVpvrOrigins{"Right", "Left"};
constexpr std::array<std::string_view, 2> kHeatmapAlignments{"Candle", "FixedPixels"};
// Used for reading only; ColormapField writes through market::heatmap_colormap_name. Both must
// agree on the names for a saved colormap to load again.
constexpr std::array<std::string_view, 9> kColormaps{"Korvane", "Viridis", "Plasma",    "Inferno", "Magma",
                                                     "Hot",     "Cool",    "Grayscale", "Jet"};
// The older name of variant 0 is still read; the error lists every accepted name.
constexpr std::array<kit::EnumAlias, 1> kColormapAliases{{{"DepthClassic", 0}}};
// One longer than kColormaps because it also holds the alias. It has to be extended by hand
// whenever a colormap is added.
constexpr std::array<std::string_view, 10> kColormapListed{"DepthClassic", "Korvane", "Viridis", "Plasma",    "Inferno",
                                                           "Magma",        "Hot",     "Cool",    "Grayscale", "Jet"};

// An index past the table gives the first name, so an out-of-range enumerator is still written as
// a readable value.
template <std::size_t N>
std::string_view name_of(std::size_t i, const std::array<std::string_view, N>& names) {
  return i < N ? names[i] : names[0];
}

// Utc and Local become plain strings, while a fixed offset becomes an object with one key, such as
// {"FixedOffsetMinutes": 330}. timezone_variant reads both shapes back.
JsonValue timezone_value(TpoTimezone tz) {
  if (tz.kind == TpoTimezone::Kind::FixedOffsetMinutes) {
    JsonValue o = JsonValue::object();
    kit::put_i64(o, "FixedOffsetMinutes", tz.minutes);
    return o;
  }
  // Only the two kinds without a payload get here.
  return JsonValue(name_of(static_cast<std::size_t>(tz.kind), kTpoTimezones));
}

}  // namespace

std::string_view tpo_alignment_name(TpoAlignment a) { return name_of(static_cast<std::size_t>(a), kTpoAlignments); }
std::string_view vpvr_origin_name(VpvrOrigin o) { return name_of(static_cast<std::size_t>(o), kVpvrOrigins); }
std::string_view heatmap_alignment_name(HeatmapAlignment a) {
  return name_of(static_cast<std::size_t>(a), kHeatmapAlignments);
}

// ---- enumeration readers ----

namespace {
// `at` places errors in text mode: the enumeration's own value.
std::expected<TpoTimezone, JsonError> timezone_variant(const kit::EnumTag& tag, const JsonValue& at, JsonSource src) {
  auto idx = kit::match_variant(tag.name, at, src, kTpoTimezones);
  if (!idx) return std::unexpected(std::move(idx.error()));
  if (*idx != 2) {
    // A payload on Utc or Local is an error rather than being ignored.
    if (auto ok = kit::expect_unit_data(tag, at, src); !ok) return std::unexpected(std::move(ok.error()));
    return *idx == 0 ? TpoTimezone::utc() : TpoTimezone::local();
  }
  // The fixed offset needs its payload. The result wraps a pointer to that value, hence the double
  // dereference below.
  auto data = kit::expect_newtype_data(tag, at, src);
  if (!data) return std::unexpected(std::move(data.error()));
  // Decoding as a 32-bit integer is the only check made here; the number of minutes is not limited
  // to real-world offsets.
  auto m = kit::decode<std::int32_t>(**data, src);
  if (!m) return std::unexpected(std::move(m.error()));
  return TpoTimezone::fixed(*m);
}

// No alignment carries data, not even CustomMinutes: its length is not part of the enumeration,
// and the record has a separate custom_session_minutes column.
std::expected<TpoAlignment, JsonError> alignment_variant(const kit::EnumTag& tag, const JsonValue& at, JsonSource src) {
  auto idx = kit::match_variant(tag.name, at, src, kTpoAlignments);
  if (!idx) return std::unexpected(std::move(idx.error()));
  if (auto ok = kit::expect_unit_data(tag, at, src); !ok) return std::unexpected(std::move(ok.error()));
  return static_cast<TpoAlignment>(*idx);
}
}  // namespace

// Entry for callers that have already split the value into name and content. A null content means
// no payload, and an empty JsonValue then takes its place as the error position. The tag keeps the
// pointer itself, so content must stay alive during the call.
std::expected<TpoAlignment, JsonError> tpo_alignment_variant_id(std::string_view name, const JsonValue* content) {
  return alignment_variant({name, content}, content ? *content : JsonValue(), JsonSource::Tree);
}

// Same contract as the alignment version above, except that FixedOffsetMinutes needs a non-null
// content.
std::expected<TpoTimezone, JsonError> tpo_timezone_from_variant(std::string_view name, const JsonValue* content) {
  return timezone_variant({name, content}, content ? *content : JsonValue(), JsonSource::Tree);
}

// Splits the value into its tag first, then shares alignment_variant with the name-and-content
// entry, so both accept the same variants. The whole value is passed as the error position.
std::expected<TpoAlignment, JsonError> read_tpo_period_value(const JsonValue& v, JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  return alignment_variant(*tag, v, src);
}

// Cannot use read_unit_enum_as as the origin reader does, since that helper knows only variants
// without data.
std::expected<TpoTimezone, JsonError> tpo_timezone_from_value(const JsonValue& v, JsonSource src) {
  auto tag = kit::read_enum_tag(v, src);
  if (!tag) return std::unexpected(std::move(tag.error()));
  return timezone_variant(*tag, v, src);
}

std::expected<VpvrOrigin, JsonError> vpvr_origin_from_value(const JsonValue& v, JsonSource src) {
  return read_unit_enum_as<VpvrOrigin>(v, src, kVpvrOrigins);
}

std::expected<HeatmapColormap, JsonError> colormap_from_value(const JsonValue& v, JsonSource src) {
  // The alias maps the older name to index 0, so "DepthClassic" and "Korvane" load as the same
  // colormap. Saving then writes a single name for both.
  auto idx = kit::read_unit_enum(v, src, kColormaps, kColormapAliases, kColormapListed);
  if (!idx) return std::unexpected(std::move(idx.error()));
  return static_cast<HeatmapColormap>(*idx);
}

// Despite its general name, this reads the heatmap alignment only.
std::expected<HeatmapAlignment, JsonError> read_settings_mode_value(const JsonValue& v, JsonSource src) {
  return read_unit_enum_as<HeatmapAlignment>(v, src, kHeatmapAlignments);
}

}  // namespace korvane::chart_types

namespace cht = korvane::chart_types;

namespace korvane::chart_types {
namespace {
// EnumField writes just a name, which would lose the minutes of a fixed offset, so timezones need
// this codec.
struct TimezoneField {
  static auto read(const JsonValue& v, JsonSource src) { return tpo_timezone_from_value(v, src); }
  static JsonValue write(TpoTimezone tz) { return timezone_value(tz); }
};
using TpoAlignmentField = EnumField<&read_tpo_period_value, &tpo_alignment_name>;
using VpvrOriginField = EnumField<&vpvr_origin_from_value, &vpvr_origin_name>;
using ColormapField = EnumField<&colormap_from_value, &market::heatmap_colormap_name>;
using HeatmapAlignmentField = EnumField<&read_settings_mode_value, &heatmap_alignment_name>;
}  // namespace
}  // namespace korvane::chart_types

// A float the writer stored as null reads back as its default where the column is lenient.
namespace {
// A float stored as null when not finite; null reads back as NaN, and the users of the setting
// fall back to its default.
using F32NullAsNaN = korvane::kit::F32OrNull<std::numeric_limits<float>::quiet_NaN()>;
// A lenient float beyond the float range does not read (it would come back as null).
using F32 = korvane::kit::F32InRange;
}  // namespace

// Floats here are lenient: a stored null gives the member's default, and a number beyond the float
// range fails the read. Contrast the VPVR list below, where null becomes NaN.
KORVANE_ROW_FIELDS(cht::TpoSettings, "TpoSettings") {
  using Color = cht::StudyColorField<"TpoColor">;
  // The alignment is stored apart from custom_session_minutes and period_minutes, and nothing here
  // checks that they fit together.
  v(column("alignment"), row.alignment, cht::TpoAlignmentField{}),
      v(column("custom_session_minutes"), row.custom_session_minutes), v(column("period_minutes"), row.period_minutes),
      v(defaulted("timezone"), row.timezone, cht::TimezoneField{}), v(column("fixed_ticks"), row.fixed_ticks),
      v(lenient("tick_size"), row.tick_size, F32{}), v(column("row_count"), row.row_count),
      v(lenient("profile_width"), row.profile_width, F32{}), v(column("show_letters"), row.show_letters),
      v(column("compressed"), row.compressed), v(column("show_poc"), row.show_poc),
      v(column("show_value_area"), row.show_value_area), v(lenient("va_pct"), row.va_pct, F32{}),
      v(column("poc_color"), row.poc_color, Color{}), v(column("va_color"), row.va_color, Color{}),
      v(column("va_edge_color"), row.va_edge_color, Color{}), v(defaulted("show_vah_line"), row.show_vah_line),
      v(defaulted("show_val_line"), row.show_val_line), v(defaulted("show_range_lines"), row.show_range_lines),
      v(defaulted("range_line_color"), row.range_line_color, Color{}),
      v(column("show_single_prints"), row.show_single_prints),
      v(column("single_print_color"), row.single_print_color, Color{}), v(column("show_tails"), row.show_tails),
      v(column("tail_buy_color"), row.tail_buy_color, Color{}),
      v(column("tail_sell_color"), row.tail_sell_color, Color{}), v(column("min_tail_length"), row.min_tail_length),
      v(column("show_initial_balance"), row.show_initial_balance), v(column("ib_periods"), row.ib_periods),
      v(column("ib_color"), row.ib_color, Color{}), v(column("show_volume_profile"), row.show_volume_profile),
      v(column("volume_color"), row.volume_color, Color{}), v(lenient("volume_width"), row.volume_width, F32{}),
      v(column("letter_up_color"), row.letter_up_color, Color{}),
      v(column("letter_down_color"), row.letter_down_color, Color{}),
      v(column("letter_mid_color"), row.letter_mid_color, Color{}),
      v(column("session_separator_color"), row.session_separator_color, Color{}),
      v(column("show_session_separators"), row.show_session_separators),
      v(column("show_day_type_label"), row.show_day_type_label);
}
// All four floats use F32NullAsNaN, so a loaded record can hold NaN in profile_width, tick_size,
// poc_thickness or va_pct. Code using these must test for it before doing arithmetic.
KORVANE_ROW_FIELDS(cht::VpvrSettings, "VpvrSettings") {
  using Color = cht::StudyColorField<"VpvrColor">;
  v(column("mode"), row.mode, cht::ProfileModeField{}), v(column("origin"), row.origin, cht::VpvrOriginField{}),
      v(column("profile_width"), row.profile_width, F32NullAsNaN{}), v(column("show_values"), row.show_values),
      v(column("buy_color"), row.buy_color, Color{}), v(column("sell_color"), row.sell_color, Color{}),
      v(column("neutral_color"), row.neutral_color, Color{}), v(column("fixed_ticks"), row.fixed_ticks),
      v(column("tick_size"), row.tick_size, F32NullAsNaN{}), v(column("row_count"), row.row_count),
      v(column("show_poc"), row.show_poc), v(column("poc_color"), row.poc_color, Color{}),
      v(column("poc_thickness"), row.poc_thickness, F32NullAsNaN{}), v(column("show_value_area"), row.show_value_area),
      v(column("va_color"), row.va_color, Color{}), v(column("va_pct"), row.va_pct, F32NullAsNaN{});
}
// Absent or null: no period. The array form still needs both elements.
KORVANE_ROW_FIELDS(cht::RenkoParams, "RenkoParams") {
  // An infinite brick_size is stored as null and loads as NaN, which renko() then replaces with
  // the default of 50.
  v(column("brick_size"), row.brick_size, F32NullAsNaN{}), v(nullable("atr_period"), row.atr_period);
}
// Floats follow the TPO rule: null restores the default, so no NaN arises from a stored null. Both
// tints share the "HmColor" record name in their errors.
KORVANE_ROW_FIELDS(cht::HeatmapSettings, "HeatmapSettings") {
  using Color = cht::StudyColorField<"HmColor">;
  v(column("colormap"), row.colormap, cht::ColormapField{}),
      v(column("alignment"), row.alignment, cht::HeatmapAlignmentField{}), v(column("depth_levels"), row.depth_levels),
      v(column("sample_interval_ms"), row.sample_interval_ms), v(column("history_slots"), row.history_slots),
      v(column("price_rows"), row.price_rows), v(lenient("intensity_gamma"), row.intensity_gamma, F32{}),
      v(lenient("intensity_threshold"), row.intensity_threshold, F32{}),
      v(lenient("max_percentile"), row.max_percentile, F32{}), v(column("show_mid_line"), row.show_mid_line),
      v(column("show_last_price_line"), row.show_last_price_line),
      v(column("show_candle_overlay"), row.show_candle_overlay), v(column("candle_alpha"), row.candle_alpha),
      v(column("split_bid_ask"), row.split_bid_ask), v(column("bid_tint"), row.bid_tint, Color{}),
      v(column("ask_tint"), row.ask_tint, Color{}), v(column("auto_fit_to_buffer"), row.auto_fit_to_buffer),
      v(column("use_log_scale"), row.use_log_scale), v(lenient("min_column_px"), row.min_column_px, F32{});
}

namespace korvane::chart_types {

// ---- writers ----

JsonValue tpo_settings_to_value(const TpoSettings& s) { return kit::write_row(s); }
// A NaN in one of the four floats goes out as null and loads as NaN again, so saving and loading
// leaves it unset instead of fixing a default.
JsonValue vpvr_settings_to_value(const VpvrSettings& s) { return kit::write_row(s); }
// Stores brick_size as given; the minimum step and absolute value are applied in renko(), not
// here.
JsonValue renko_params_to_value(const RenkoParams& p) { return kit::write_row(p); }
JsonValue heatmap_settings_to_value(const HeatmapSettings& s) { return kit::write_row(s); }

// ---- record readers ----

std::expected<TpoSettings, JsonError> read_tpo_settings(const JsonValue& v, JsonSource src) {
  return kit::read_record<TpoSettings>(v, src);
}
// Success means the columns decoded, not that the numbers are usable, as floats may be NaN.
std::expected<VpvrSettings, JsonError> read_vpvr_settings(const JsonValue& v, JsonSource src) {
  return kit::read_record<VpvrSettings>(v, src);
}
// An empty atr_period is a valid result and no error.
std::expected<RenkoParams, JsonError> read_renko_params(const JsonValue& v, JsonSource src) {
  return kit::read_record<RenkoParams>(v, src);
}
// Values such as depth_levels or price_rows are decoded but not compared with each other here.
std::expected<HeatmapSettings, JsonError> read_heatmap_settings(const JsonValue& v, JsonSource src) {
  return kit::read_record<HeatmapSettings>(v, src);
}

}  // namespace korvane::chart_types
