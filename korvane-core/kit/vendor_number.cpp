#include "korvane-core/kit/vendor_number.h"

#include <cmath>
#include <limits>

#include "korvane-core/kit/number_text.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::kit {
namespace {
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}
constexpr std::string_view kWireMismatch = "data did not match any variant of untagged enum Wire";
}  // namespace

std::optional<double> parse_vendor_decimal(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  const std::string_view rest = s.substr(i);
  if (iequals(rest, "inf") || iequals(rest, "infinity"))
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (iequals(rest, "nan")) return neg ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.' && !point) point = true;
    else break;
  }
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return parse_decimal_double(s);
}

std::optional<double> decode_raw_number(const JsonValue& v) {
  if (v.is_string()) return parse_vendor_decimal(v.as_string());
  if (v.is_number()) {
    if (v.out_of_range()) return std::nullopt;
    return v.as_f64();
  }
  return std::nullopt;
}

std::expected<std::optional<std::string>, JsonError> decode_wire_number(const JsonValue& v, JsonSource src) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.as_string()};
  if (v.kind() == JsonKind::Int) return std::optional<std::string>{"Q" + std::to_string(v.as_i64())};
  if (v.kind() == JsonKind::UInt && v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::optional<std::string>{"Q" + std::to_string(v.as_u64())};
  return std::unexpected(custom_error(v, src, std::string(kWireMismatch)));
}

std::expected<std::optional<std::string>, JsonError> decode_wire_integer(const JsonValue& v, JsonSource src) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.as_string()};
  if (v.kind() == JsonKind::Int) return std::optional<std::string>{std::to_string(v.as_i64())};
  if (v.kind() == JsonKind::UInt && v.as_u64() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return std::optional<std::string>{std::to_string(v.as_u64())};
  if (v.is_number() && !v.out_of_range()) {
    const double x = v.as_f64();
    if (x == std::trunc(x)) return std::optional<std::string>{std::to_string(saturating_cast<int64_t>(x))};
    return std::optional<std::string>{format_f64_plain(x)};
  }
  return std::unexpected(custom_error(v, src, std::string(kWireMismatch)));
}

std::expected<std::optional<std::string>, JsonError> decode_text_or_integer(const JsonValue& v, JsonSource src,
                                                                          std::string_view expected) {
  if (v.is_null()) return std::optional<std::string>{};
  if (v.is_string()) return std::optional<std::string>{v.as_string()};
  if (v.kind() == JsonKind::Int) return std::optional<std::string>{std::to_string(v.as_i64())};
  if (v.kind() == JsonKind::UInt) return std::optional<std::string>{std::to_string(v.as_u64())};
  return std::unexpected(invalid_type(v, src, expected));
}

}  // namespace korvane::kit
