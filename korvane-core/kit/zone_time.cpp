/*
 * Finds a zone's UTC offset at an instant and the instant that a local time names, also past the
 * last listed transition. zone_offset_ms asks the date library first; when the span it gets back
 * is open-ended, footer_rule reads the zone file's last line, parse_posix_tz turns it into a rule
 * and offset_at evaluates that rule for the year in question. zone_local_to_utc_ms rests entirely
 * on repeated calls of zone_offset_ms. The state shared between calls is the footer cache, guarded
 * by a mutex.
 */
#include "korvane-core/kit/zone_time.h"

#include <date/tz.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::kit {

namespace {

constexpr std::int64_t kZoneDaySeconds = 86'400;

// Rounds toward negative infinity so that times before 1970 land in the right second or day: -1 /
// 86400 gives 0 with remainder -1, and the sign test lowers it to -1.
std::int64_t zone_floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads the rule text from left to right. A failed read may leave i advanced and its output half
// written, so the caller must give up on the whole text.
struct PosixCursor {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  bool number(int& out, int max_digits) {
    int n = 0, v = 0;
    // Digits past max_digits stay unread and fail at the next separator: M3.25.0 reads week 2,
    // then eat('.') meets the 5.
    while (!done() && std::isdigit(static_cast<unsigned char>(s[i])) && n < max_digits) {
      v = v * 10 + (s[i] - '0');
      ++i;
      ++n;
    }
    if (n == 0) return false;
    out = v;
    return true;
  }
  bool name() {
    if (eat('<')) {
      // The quoted form, such as <+0330>, may hold digits and signs, so only the bracket ends it.
      // i is already past '<', which makes close - i the length of the name.
      const std::size_t close = s.find('>', i);
      if (close == std::string_view::npos || close - i < 3) return false;
      i = close + 1;
      return true;
    }
    const std::size_t from = i;
    while (!done() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    return i - from >= 3;
  }
  // [+-]hh[:mm[:ss]] as seconds, sign as written.
  bool clock(std::int64_t& out, int max_hours) {
    int sign = 1;
    if (eat('-'))
      sign = -1;
    else
      eat('+');
    int h = 0, m = 0, sec = 0;
    if (!number(h, 3) || h > max_hours) return false;
    if (eat(':')) {
      if (!number(m, 2) || m > 59) return false;
      if (eat(':') && (!number(sec, 2) || sec > 59)) return false;
    }
    // The sign covers minutes and seconds too: -3:30 gives -12600.
    out = sign * (static_cast<std::int64_t>(h) * 3600 + m * 60 + sec);
    return true;
  }
  bool when(PosixTzRule::When& w) {
    if (eat('J')) {
      w.kind = PosixTzRule::When::Kind::Julian1;
      if (!number(w.day, 3) || w.day < 1 || w.day > 365) return false;
    } else if (eat('M')) {
      w.kind = PosixTzRule::When::Kind::MonthWeekDay;
      if (!number(w.month, 2) || w.month < 1 || w.month > 12 || !eat('.')) return false;
      if (!number(w.week, 1) || w.week < 1 || w.week > 5 || !eat('.')) return false;
      if (!number(w.day, 1) || w.day > 6) return false;
    } else {
      w.kind = PosixTzRule::When::Kind::Julian0;
      if (!number(w.day, 3) || w.day > 365) return false;
    }
    w.time_s = 7200;
    if (eat('/') && !clock(w.time_s, 167)) return false;
    return true;
  }
};

// Days since 1970 of the rule's date in year `y`.
std::int64_t rule_day(const PosixTzRule::When& w, std::int64_t y) {
  const std::int64_t jan1 = days_from_civil(y, 1, 1);
  switch (w.kind) {
    case PosixTzRule::When::Kind::Julian1:
      // Jn never counts 29 February. In a leap year J60 is still 1 March, by then the 61st day,
      // hence the extra 1.
      return jan1 + w.day - 1 + (is_leap_year(y) && w.day >= 60 ? 1 : 0);
    case PosixTzRule::When::Kind::Julian0:
      return jan1 + w.day;
    case PosixTzRule::When::Kind::MonthWeekDay:
      break;
  }
  const std::int64_t first = days_from_civil(y, static_cast<unsigned>(w.month), 1);
  const int first_wd = static_cast<int>(weekday_from_days(first));
  // The + 7 keeps the remainder from going negative. For M3.2.0 in 2024, 1 March is a Friday (5):
  // (0 - 5 + 7) % 7 = 2 gives Sunday the 3rd, and week 2 makes it the 10th.
  std::int64_t day = first + (w.day - first_wd + 7) % 7 + static_cast<std::int64_t>(w.week - 1) * 7;
  // Week 5 overshoots in a month with only four such weekdays; stepping back a week then gives the
  // last one.
  const std::int64_t month_end = first + days_in_month(y, static_cast<unsigned>(w.month));
  while (day >= month_end) day -= 7;
  return day;
}

// The date library marks the span after the last transition with this end.
bool open_ended(const date::sys_info& info) {
  return info.end >= date::sys_seconds(date::sys_days(date::year::max() / 1 / 1));
}

// Parsed footer per zone, read once from the zone file.
const PosixTzRule* footer_rule(const date::time_zone* zone) {
  // A zone without a usable footer is cached as nullopt, so its file is not read again either.
  // Entries are not erased and map nodes stay put, so the returned pointer outlives the lock.
  static std::mutex mutex;
  static std::map<const date::time_zone*, std::optional<PosixTzRule>> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(zone);
  if (it == cache.end()) {
    std::optional<PosixTzRule> rule;
    const char* dir = std::getenv("TZDIR");
    std::string path = (dir && *dir) ? dir : "/usr/share/zoneinfo";
    const std::string name(zone->name());
    if (!name.empty() && name.find("..") == std::string::npos) {
      // Zone files are a few kilobytes; TZDIR may name anything.
      const std::string bytes = read_file_bytes(path + "/" + name, std::uintmax_t{1} << 20).value_or(std::string());
      if (auto footer = tzif_footer(bytes); !footer.empty()) rule = parse_posix_tz(footer);
    }
    it = cache.emplace(zone, rule).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace

std::optional<PosixTzRule> parse_posix_tz(std::string_view text) {
  PosixCursor c{text};
  PosixTzRule r;
  std::int64_t west = 0;
  // The text counts hours west of UTC, so the sign flips: EST5 gives west = 18000 and an offset of
  // -18000.
  if (!c.name() || !c.clock(west, 24)) return std::nullopt;
  r.std_offset_s = -west;
  if (c.done()) return r;
  if (!c.name()) return std::nullopt;
  r.has_dst = true;
  r.dst_offset_s = r.std_offset_s + 3600;
  if (!c.done() && c.peek() != ',') {
    if (!c.clock(west, 24)) return std::nullopt;
    r.dst_offset_s = -west;
  }
  if (c.eat(',')) {
    if (!c.when(r.start) || !c.eat(',') || !c.when(r.end)) return std::nullopt;
  } else {
    // No rule given: the customary US one.
    r.start = {PosixTzRule::When::Kind::MonthWeekDay, 0, 3, 2, 7200};
    r.end = {PosixTzRule::When::Kind::MonthWeekDay, 0, 11, 1, 7200};
  }
  if (!c.done()) return std::nullopt;
  return r;
}

std::int64_t PosixTzRule::offset_at(std::int64_t utc_s) const {
  // Far outside any calendar the standard offset stands (and keeps the maths from overflowing).
  if (!has_dst || utc_s > 1'000'000'000'000 || utc_s < -1'000'000'000'000) return std_offset_s;
  // The rule's dates are local, so the year must be too: at 02:00 UTC on 1 January a zone at
  // -18000 is still in the old year.
  const std::int64_t y = civil_from_days(zone_floor_div(utc_s + std_offset_s, kZoneDaySeconds)).year;
  // Each change is written in the local time in force just before it, so the two lines subtract
  // different offsets. For EST5EDT, 02:00 becomes 07:00 UTC at the start and 06:00 UTC at the end.
  const std::int64_t s = rule_day(start, y) * kZoneDaySeconds + start.time_s - std_offset_s;
  const std::int64_t e = rule_day(end, y) * kZoneDaySeconds + end.time_s - dst_offset_s;
  // Where daylight time runs over New Year, s lies after e, and the standard span between them is
  // tested instead.
  const bool dst = s < e ? (utc_s >= s && utc_s < e) : !(utc_s >= e && utc_s < s);
  return dst ? dst_offset_s : std_offset_s;
}

std::string_view tzif_footer(std::string_view b) {
  if (b.size() < 8 || b.substr(0, 4) != "TZif" || b[4] == '\0' || b.back() != '\n') return {};
  // The search starts before the final newline, so it finds the one that opens the footer. For a
  // file ending in "\nEST5\n" the length below comes to 4.
  const std::size_t open = b.rfind('\n', b.size() - 2);
  if (open == std::string_view::npos) return {};
  const std::string_view footer = b.substr(open + 1, b.size() - 2 - open);
  if (footer.find('\0') != std::string_view::npos) return {};
  return footer;
}

std::int64_t zone_offset_ms(const date::time_zone* zone, std::int64_t utc_ms) {
  if (zone == nullptr) return 0;
  const std::int64_t s = zone_floor_div(utc_ms, 1000);
  try {
    const date::sys_info info = zone->get_info(date::sys_seconds(std::chrono::seconds(s)));
    // Only the open-ended span uses the rule; without a parsed footer the library's own offset
    // stands.
    if (open_ended(info)) {
      if (const PosixTzRule* rule = footer_rule(zone)) return rule->offset_at(s) * 1000;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(info.offset).count();
  } catch (const std::exception&) {
    return 0;
  }
}

std::int64_t zone_local_to_utc_ms(const date::time_zone* zone, std::int64_t local_ms) {
  constexpr std::int64_t kReach = 86'400'000;  // offsets either side of any one change
  const std::int64_t before = zone_offset_ms(zone, local_ms - kReach);
  const std::int64_t after = zone_offset_ms(zone, local_ms + kReach);
  // Each reading is trusted only if the zone really has the assumed offset at the resulting
  // instant. Away from a change both agree; in a repeated hour both hold and the earlier wins.
  const std::int64_t u1 = local_ms - before;
  const std::int64_t u2 = local_ms - after;
  const bool ok1 = zone_offset_ms(zone, u1) == before;
  const bool ok2 = zone_offset_ms(zone, u2) == after;
  if (ok1 && ok2) return std::min(u1, u2);
  if (ok1) return u1;
  if (ok2) return u2;
  // Skipped local time: the instant the clocks jumped, found between the two readings.
  std::int64_t lo = std::min(u1, u2), hi = std::max(u1, u2);
  // Finds the first instant with the later offset. For a jump from -5 h to -4 h, local 02:30 reads
  // as 07:30 and 06:30 UTC, and the search ends at 07:00.
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (zone_offset_ms(zone, mid) == after)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

}  // namespace korvane::kit
