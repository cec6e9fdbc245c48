#pragma once
// RFC 3339 date-times and UTC calendar maths (proleptic Gregorian, no leap seconds).

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::kit {

using UtcNanos = std::chrono::sys_time<std::chrono::nanoseconds>;
using UtcMillis = std::chrono::sys_time<std::chrono::milliseconds>;

struct CivilDate {
  int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 and back.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
CivilDate civil_from_days(int64_t days);
bool is_leap_year(int64_t y);
unsigned days_in_month(int64_t y, unsigned m);
unsigned weekday_from_days(int64_t days);  // 0 = Sunday

// The supported year range of date-times.
inline constexpr int64_t kMinYear = -262143;
inline constexpr int64_t kMaxYear = 262142;

// An instant as whole seconds and the nanoseconds into that second: a signed 64-bit
// nanosecond count would only reach the years 1677 to 2262.
struct UtcInstant {
  int64_t unix_seconds = 0;  // rounded toward negative infinity
  uint32_t nanos = 0;        // 0..999'999'999
  // Milliseconds since 1970, rounded toward negative infinity.
  int64_t unix_ms() const { return unix_seconds * 1000 + nanos / 1'000'000; }
  friend bool operator==(const UtcInstant&, const UtcInstant&) = default;
};

// "2023-11-14T22:13:20Z", "...20.5+02:00", "...20-05:30": date, "T" (or "t" or a
// blank), time with optional fraction (up to 9 digits kept), and "Z" or a numeric
// offset; converted to UTC. The year has four digits, or a sign and at least four
// (as format_rfc3339 writes years outside 0..9999), within kMinYear..kMaxYear.
// Error: the reason ("input contains invalid characters", "premature end of input",
// "input is out of range", "input is not enough for unique date and time",
// "trailing input").
std::expected<UtcInstant, std::string> parse_rfc3339(std::string_view text);

enum class Rfc3339Fraction : uint8_t {
  None,    // whole seconds, fraction dropped
  Millis,  // ".mmm" only when the millisecond part is not zero
  Auto,    // when not zero: 3 digits if whole milliseconds, 6 if whole microseconds, else 9
  Fixed3,  // always ".mmm"
};

// "YYYY-MM-DDTHH:MM:SS[.fff]+00:00" (or "Z" when use_z). Years outside 0..9999 carry
// a sign and at least four digits. nullopt outside kMinYear..kMaxYear.
std::optional<std::string> format_rfc3339(UtcNanos t, Rfc3339Fraction frac = Rfc3339Fraction::None, bool use_z = false);
std::optional<std::string> format_rfc3339_ms(int64_t unix_ms, Rfc3339Fraction frac = Rfc3339Fraction::Millis,
                                             bool use_z = false);

}  // namespace korvane::kit
