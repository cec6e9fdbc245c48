#pragma once
// Pieces shared by the stored records of the tool windows: colour overrides as straight sRGB
// bytes [r, g, b, a] (an absent override is null), number lists, the per-panel entry form.
// The state reads and writes its own sections with them; the windows' records above use them too.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

using Rgba8 = std::array<uint8_t, 4>;

// {"id": panel instance, "settings": record} (object or two-element array form).
template <class T>
struct PanelEntry {
  uint32_t id = 0;
  T settings;
};

// Number readers shared by the records: null (how a non-finite value is written) reads as NaN.
std::expected<double, kit::JsonError> read_f64_or_nan(const kit::JsonValue& v, kit::JsonSource src);
std::expected<float, kit::JsonError> read_f32_or_nan(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::vector<double>, kit::JsonError> read_number_list(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::array<double, 4>, kit::JsonError> read_four_numbers(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue color_override_value(const std::optional<Rgba8>& c);
kit::JsonValue number_list_value(std::span<const double> v);

// The same as codecs of a field list (kit/row_fields.h).
struct F64OrNan {
  static std::expected<double, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_f64_or_nan(v, src);
  }
  static kit::JsonValue write(double d) { return kit::JsonValue(d); }
};
struct F32OrNan {
  static std::expected<float, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_f32_or_nan(v, src);
  }
  static kit::JsonValue write(float f) { return kit::JsonValue(f); }
};
struct NumberList {
  static std::expected<std::vector<double>, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_number_list(v, src);
  }
  static kit::JsonValue write(std::span<const double> d) { return number_list_value(d); }
};
struct FourNumbers {
  static std::expected<std::array<double, 4>, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return read_four_numbers(v, src);
  }
  static kit::JsonValue write(std::span<const double> d) { return number_list_value(d); }
};
// A colour override's bytes; the column is nullable.
struct ColorBytes {
  static std::expected<Rgba8, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    return kit::decode<Rgba8>(v, src);
  }
  static kit::JsonValue write(const Rgba8& c) { return color_override_value(c); }
};

}  // namespace korvane::state
