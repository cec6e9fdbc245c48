/*
 * Converts the numbers, number lists and colours of the stored records between JSON values and C++
 * values. Both array readers pass each element through read_f64_or_nan, so a null element becomes
 * NaN, and the first element that fails ends the read with its error instead of a partial list.
 */
#include "korvane-app/state/stored_fields.h"

#include <limits>

#include "korvane-core/chart_types/settings_values.h"

namespace korvane::state {

std::expected<double, kit::JsonError> read_f64_or_nan(const kit::JsonValue& v, kit::JsonSource src) {
  if (v.is_null()) return std::numeric_limits<double>::quiet_NaN();
  return kit::decode<double>(v, src);
}

std::expected<float, kit::JsonError> read_f32_or_nan(const kit::JsonValue& v, kit::JsonSource src) {
  return chart_types::read_f32_or_null(v, src, std::numeric_limits<float>::quiet_NaN());
}

std::expected<std::array<double, 4>, kit::JsonError> read_four_numbers(const kit::JsonValue& v, kit::JsonSource src) {
  constexpr std::string_view kExp = "an array of length 4";
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, kExp));
  // Both length checks come before the loop, so items()[i] stays in range. An array of 5 is
  // refused as a whole rather than cut to 4.
  if (v.size() < 4) return std::unexpected(kit::invalid_length(v.size(), kExp));
  if (v.size() > 4) return std::unexpected(kit::invalid_length(v.size(), "fewer elements in array"));
  std::array<double, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    auto d = read_f64_or_nan(v.items()[i], src);
    if (!d) return std::unexpected(std::move(d.error()));
    out[i] = *d;
  }
  return out;
}

kit::JsonValue number_list_value(std::span<const double> v) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (double d : v) arr.push(kit::JsonValue(d));
  return arr;
}

std::expected<std::vector<double>, kit::JsonError> read_number_list(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<double> out;
  out.reserve(v.size());
  for (const auto& e : v.items()) {
    auto d = read_f64_or_nan(e, src);
    if (!d) return std::unexpected(std::move(d.error()));
    out.push_back(*d);
  }
  return out;
}

// No override gives a null value, while a set one gives four integers: {255, 0, 0, 128} becomes
// [255,0,0,128].
kit::JsonValue color_override_value(const std::optional<Rgba8>& c) {
  if (!c) return kit::JsonValue();
  kit::JsonValue arr = kit::JsonValue::array();
  for (uint8_t x : *c) arr.push(kit::JsonValue(x));
  return arr;
}

}  // namespace korvane::state
