/*
 * Holds the name tables of the shared enumerations and the JSON conversions for them, for colours
 * and for nullable floats. Reading turns a name into its table index and casts that to the
 * enumeration, while writing indexes the same table, so table order must match the enumerator
 * values.
 */
#include "korvane-core/chart_types/settings_values.h"

#include <array>

#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {

namespace {
constexpr std::array<std::string_view, 3> kProfileModes{"Standard", "Delta", "Volume"};
constexpr std::array<std::string_view, 2> kScaleGradings{"IndividualCandle", "VisibleRange"};
constexpr std::array<std::string_view, 3> kCandleLayouts{"Bar", "Outline", "Hidden"};
}  // namespace

// A value outside the table, possible after a cast, gets the first name rather than reading past
// the end.
std::string_view profile_mode_name(ProfileMode m) {
  const auto i = static_cast<std::size_t>(m);
  return i < kProfileModes.size() ? kProfileModes[i] : kProfileModes[0];
}
std::string_view scale_grading_name(ScaleGrading g) {
  const auto i = static_cast<std::size_t>(g);
  return i < kScaleGradings.size() ? kScaleGradings[i] : kScaleGradings[0];
}
std::string_view candle_layout_name(CandleLayout l) {
  const auto i = static_cast<std::size_t>(l);
  // Unlike the two functions above, an unknown layout falls back to the last name, Hidden.
  return i < 2 ? kCandleLayouts[i] : kCandleLayouts[2];
}

kit::JsonValue rgba_object_value(StudyColor c) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_u8(o, "r", c.r);
  kit::put_u8(o, "g", c.g);
  kit::put_u8(o, "b", c.b);
  kit::put_u8(o, "a", c.a);
  return o;
}

std::expected<StudyColor, kit::JsonError> read_study_color(const kit::JsonValue& v, kit::JsonSource src,
                                                           std::string_view record_name) {
  // record_name goes along so that errors name the caller's own colour type, although all of these
  // types are one StudyColor.
  auto c = kit::read_rgba8_record(v, src, record_name);
  if (!c) return std::unexpected(std::move(c.error()));
  return StudyColor{c->r, c->g, c->b, c->a};
}

std::expected<ProfileMode, kit::JsonError> profile_mode_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return read_unit_enum_as<ProfileMode>(v, src, kProfileModes);
}
// Reads ScaleGrading, for which ProfileRange is an alias.
std::expected<ScaleGrading, kit::JsonError> profile_range_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return read_unit_enum_as<ScaleGrading>(v, src, kScaleGradings);
}
std::expected<CandleLayout, kit::JsonError> candle_layout_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return read_unit_enum_as<CandleLayout>(v, src, kCandleLayouts);
}

// The caller supplies the fallback, since each field has its own default.
std::expected<float, kit::JsonError> read_f32_or_null(const kit::JsonValue& v, kit::JsonSource src, float fallback) {
  return kit::decode_f32_or_null(v, src, fallback);
}

}  // namespace korvane::chart_types
