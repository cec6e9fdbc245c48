/*
 * Converts between RFC 3339 text and UTC instants by way of day counts from 1970-01-01. Parsing
 * moves one cursor from left to right, where each helper either consumes input or sets the error
 * that ends the parse; the calendar and clock fields are range-checked once the whole text has
 * been read. Days, time of day and offset then add up to seconds. Both formatters split their
 * count into floored seconds and a non-negative remainder and share one writer, which applies the
 * same year limits to the UTC date as the parser.
 */
#include "korvane-core/kit/rfc3339.h"

#include <fmt/format.h>

namespace korvane::kit {

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the very end of its year.
  y -= m <= 2;
  // Eras are blocks of 400 years, each 146097 days long. Subtracting 399 first makes the division
  // round down for negative years, which keeps yoe in 0..399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the number of days from 0000-03-01, where era 0 starts, to 1970-01-01.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The leap days passed so far are taken out before dividing by 365. Day 1460, the first leap day
  // of an era, gives (1460 - 1) / 365 = 3 and stays in year 3; a plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Inverts the month formula of days_from_civil: day 30 gives 152 / 153 = 0, still March, and day
  // 31 gives 157 / 153 = 1, the first of April.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned days_in_month(int64_t y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return m == 2 && is_leap_year(y) ? 29 : kDays[m - 1];
}

// Day 0 was a Thursday, hence the 4. Below -4 the remainder would be zero or negative, so the
// second form shifts it into 0..6: day -5 gives 0 + 6, a Saturday.
unsigned weekday_from_days(int64_t z) { return static_cast<unsigned>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6); }

namespace {

struct Cursor {
  std::string_view s;
  size_t i = 0;
  bool eof() const { return i >= s.size(); }
};

enum class Err { Invalid, Short, Range, Trailing };

std::string message(Err e) {
  switch (e) {
    case Err::Invalid:
      return "input contains invalid characters";
    case Err::Short:
      return "premature end of input";
    case Err::Range:
      return "input is out of range";
    case Err::Trailing:
      return "trailing input";
  }
  return "invalid";
}

// Exactly n digits.
bool digits(Cursor& c, int n, int64_t& out, Err& err) {
  // On failure the cursor stays at the offending character, or at the end of the input.
  out = 0;
  for (int k = 0; k < n; ++k) {
    if (c.eof()) {
      err = Err::Short;
      return false;
    }
    const char ch = c.s[c.i];
    if (ch < '0' || ch > '9') {
      err = Err::Invalid;
      return false;
    }
    out = out * 10 + (ch - '0');
    ++c.i;
  }
  return true;
}

bool expect(Cursor& c, char ch, Err& err) {
  if (c.eof()) {
    err = Err::Short;
    return false;
  }
  if (c.s[c.i] != ch) {
    err = Err::Invalid;
    return false;
  }
  ++c.i;
  return true;
}

}  // namespace

std::expected<UtcInstant, std::string> parse_rfc3339(std::string_view text) {
  Cursor c{text};
  Err err = Err::Invalid;
  int64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  auto bad = [&] { return std::unexpected(message(err)); };
  const bool signed_year = !c.eof() && (c.s[0] == '+' || c.s[0] == '-');
  if (signed_year) ++c.i;
  if (!digits(c, 4, y, err)) return bad();
  if (signed_year) {
    // Extended years: more digits until the hyphen, bounded well before overflow.
    for (int n = 4; !c.eof() && c.s[c.i] >= '0' && c.s[c.i] <= '9'; ++n, ++c.i) {
      // Nine digits are accepted here and a tenth is refused; whether the year is supported is
      // decided by the range check further down.
      if (n >= 9) return std::unexpected(message(Err::Range));
      y = y * 10 + (c.s[c.i] - '0');
    }
    if (text[0] == '-') y = -y;
  }
  if (!expect(c, '-', err) || !digits(c, 2, mo, err) || !expect(c, '-', err) || !digits(c, 2, d, err)) return bad();
  if (c.eof()) return std::unexpected(message(Err::Short));
  const char sep = c.s[c.i];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::unexpected(message(Err::Invalid));
  ++c.i;
  if (!digits(c, 2, h, err) || !expect(c, ':', err) || !digits(c, 2, mi, err) || !expect(c, ':', err) ||
      !digits(c, 2, s, err))
    return bad();
  int64_t nanos = 0;
  if (!c.eof() && c.s[c.i] == '.') {
    ++c.i;
    int n = 0;
    while (!c.eof() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
      // Digits after the ninth are consumed but dropped, so a longer fraction is cut, not rounded.
      if (n < 9) nanos = nanos * 10 + (c.s[c.i] - '0');
      ++n;
      ++c.i;
    }
    if (n == 0) return std::unexpected(message(c.eof() ? Err::Short : Err::Invalid));
    // Scales a short fraction up to nanoseconds: ".5" reads as 5 and is multiplied by ten eight
    // times, giving 500'000'000.
    for (int k = n; k < 9; ++k) nanos *= 10;
  }
  // The offset is mandatory: a text that ends after the seconds or the fraction is reported as
  // premature end.
  if (c.eof()) return std::unexpected(message(Err::Short));
  int64_t offset_s = 0;
  const char z = c.s[c.i];
  if (z == 'Z' || z == 'z') {
    ++c.i;
  } else if (z == '+' || z == '-') {
    ++c.i;
    int64_t oh = 0, om = 0;
    if (!digits(c, 2, oh, err) || !expect(c, ':', err) || !digits(c, 2, om, err)) return bad();
    if (oh > 23 || om > 59) return std::unexpected(message(Err::Range));
    offset_s = (oh * 3600 + om * 60) * (z == '-' ? -1 : 1);
  } else {
    return std::unexpected(message(Err::Invalid));
  }
  if (!c.eof()) return std::unexpected(message(Err::Trailing));
  // These checks come after the trailing-input check, so a malformed text is reported as such even
  // if a field is also out of range.
  if (y < kMinYear || y > kMaxYear || mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, static_cast<unsigned>(mo)) ||
      h > 23 || mi > 59 || s > 60)
    return std::unexpected(message(Err::Range));
  // A leap second reads as the following second.
  const int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  // A positive offset means local time is ahead of UTC, so it is subtracted: 22:13:20+02:00
  // becomes 20:13:20 UTC. A second of 60 carries over through the plain sum.
  const int64_t secs = days * 86400 + h * 3600 + mi * 60 + s - offset_s;
  // The offset (or a leap second) can carry the instant past the years the formatter writes.
  const int64_t utc_day = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  const int64_t utc_year = civil_from_days(utc_day).year;
  if (utc_year < kMinYear || utc_year > kMaxYear) return std::unexpected(message(Err::Range));
  return UtcInstant{secs, static_cast<uint32_t>(nanos)};
}

namespace {
std::optional<std::string> format_parts(int64_t secs, int64_t nanos, Rfc3339Fraction frac, bool use_z) {
  // Rounds down for negative seconds, so the time of day is never negative: -1 gives day -1 and
  // sod 86399, which is 1969-12-31T23:59:59.
  const int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  const int64_t sod = secs - days * 86400;
  const CivilDate cd = civil_from_days(days);
  if (cd.year < kMinYear || cd.year > kMaxYear) return std::nullopt;
  std::string out;
  // The sign on years outside 0..9999 is what lets parse_rfc3339 read more than four digits.
  if (cd.year >= 0 && cd.year <= 9999)
    out = fmt::format("{:04}", cd.year);
  else if (cd.year < 0)
    out = fmt::format("-{:04}", -cd.year);
  else
    out = fmt::format("+{:04}", cd.year);
  out += fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", cd.month, cd.day, sod / 3600, sod / 60 % 60, sod % 60);
  switch (frac) {
    case Rfc3339Fraction::None:
      break;
    case Rfc3339Fraction::Millis:
      // The test is on whole milliseconds, so 1'500 ns writes no fraction at all.
      if (nanos / 1'000'000 != 0) out += fmt::format(".{:03}", nanos / 1'000'000);
      break;
    case Rfc3339Fraction::Fixed3:
      out += fmt::format(".{:03}", nanos / 1'000'000);
      break;
    case Rfc3339Fraction::Auto:
      // Picks the shortest group of three digits that loses nothing: 500'000'000 gives ".500",
      // 1'000 gives ".000001" and 1'500 gives ".000001500".
      if (nanos == 0) break;
      if (nanos % 1'000'000 == 0)
        out += fmt::format(".{:03}", nanos / 1'000'000);
      else if (nanos % 1'000 == 0)
        out += fmt::format(".{:06}", nanos / 1'000);
      else
        out += fmt::format(".{:09}", nanos);
      break;
  }
  out += use_z ? "Z" : "+00:00";
  return out;
}
}  // namespace

std::optional<std::string> format_rfc3339(UtcNanos t, Rfc3339Fraction frac, bool use_z) {
  const int64_t ns = t.time_since_epoch().count();
  int64_t secs = ns / 1'000'000'000;
  int64_t rem = ns % 1'000'000'000;
  // Division truncates toward zero, so a negative remainder borrows one second: -1 ns becomes
  // second -1 with 999'999'999 ns.
  if (rem < 0) {
    rem += 1'000'000'000;
    --secs;
  }
  return format_parts(secs, rem, frac, use_z);
}

std::optional<std::string> format_rfc3339_ms(int64_t unix_ms, Rfc3339Fraction frac, bool use_z) {
  // Splits the milliseconds directly instead of going through UtcNanos, whose 64-bit count would
  // overflow for years far from 1970.
  int64_t secs = unix_ms / 1000;
  int64_t rem = unix_ms % 1000;
  if (rem < 0) {
    rem += 1000;
    --secs;
  }
  return format_parts(secs, rem * 1'000'000, frac, use_z);
}

}  // namespace korvane::kit
