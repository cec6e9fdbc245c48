// Value pieces shared by the study settings records: the straight-alpha colour record,
// the small enumerations and their JSON readers and writers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::chart_types {

// Straight (not premultiplied) sRGB bytes; 255 alpha is opaque.
struct StudyColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const StudyColor&, const StudyColor&) = default;
};
using TpoColor = StudyColor;
using VpvrColor = StudyColor;
using HmColor = StudyColor;
using FpColor = StudyColor;

enum class ProfileMode : std::uint8_t { Standard = 0, Delta = 1, Volume = 2 };
enum class ScaleGrading : std::uint8_t { IndividualCandle = 0, VisibleRange = 1 };
enum class CandleLayout : std::uint8_t { Bar = 0, Outline = 1, Hidden = 2 };
// Names the persisted-state readers use for the same two enumerations.
using ProfileRange = ScaleGrading;
using FootprintCandleLayout = CandleLayout;

std::string_view profile_mode_name(ProfileMode m);
std::string_view scale_grading_name(ScaleGrading g);
std::string_view candle_layout_name(CandleLayout l);

// {"r", "g", "b", "a"} object under key (printed in key byte order: a, b, g, r).
kit::JsonValue rgba_object_value(StudyColor c);

// Colour record {r, g, b, a} or [r, g, b, a]; record_name ("TpoColor", "FpColor", ...)
// is what the type and length errors expect.
std::expected<StudyColor, kit::JsonError> read_study_color(const kit::JsonValue& v, kit::JsonSource src,
                                                           std::string_view record_name);

// Enumerations: a name string, or an object holding exactly one name whose value is null.
std::expected<ProfileMode, kit::JsonError> profile_mode_from_value(const kit::JsonValue& v,
                                                                   kit::JsonSource src = kit::JsonSource::Tree);
std::expected<ScaleGrading, kit::JsonError> profile_range_from_value(const kit::JsonValue& v,
                                                                     kit::JsonSource src = kit::JsonSource::Tree);
std::expected<CandleLayout, kit::JsonError> candle_layout_from_value(const kit::JsonValue& v,
                                                                     kit::JsonSource src = kit::JsonSource::Tree);

// A unit-variant enumeration read as E; names lists the variants in index order.
template <class E, std::size_t N>
std::expected<E, kit::JsonError> read_unit_enum_as(const kit::JsonValue& v, kit::JsonSource src,
                                                   const std::array<std::string_view, N>& names) {
  auto idx = kit::read_unit_enum(v, src, names);
  if (!idx) return std::unexpected(std::move(idx.error()));
  return static_cast<E>(*idx);
}

// A 32-bit float field whose null reads as its default (any JSON number otherwise).
std::expected<float, kit::JsonError> read_f32_or_null(const kit::JsonValue& v, kit::JsonSource src, float fallback);

// Codecs of the settings' field lists (kit/row_fields.h).
template <std::size_t N>
struct RecordName {
  char text[N];
  constexpr RecordName(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};
// A colour record whose errors name `Name`; written as its {r, g, b, a} object.
template <RecordName Name>
struct StudyColorField {
  static std::expected<StudyColor, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_study_color(v, src, Name.view());
  }
  static kit::JsonValue write(StudyColor c) { return rgba_object_value(c); }
};
// An enumeration read by `Read` and written by its name.
template <auto Read, auto Name>
struct EnumField {
  static auto read(const kit::JsonValue& v, kit::JsonSource src) { return Read(v, src); }
  template <class E>
  static kit::JsonValue write(E e) {
    return kit::JsonValue(Name(e));
  }
};
using ProfileModeField = EnumField<&profile_mode_from_value, &profile_mode_name>;
using ScaleGradingField = EnumField<&profile_range_from_value, &scale_grading_name>;
using CandleLayoutField = EnumField<&candle_layout_from_value, &candle_layout_name>;

}  // namespace korvane::chart_types
