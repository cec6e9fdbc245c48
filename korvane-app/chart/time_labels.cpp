/*
 * Turns a bar's UTC millisecond time into calendar parts in the zone published for the current
 * thread, and builds the crosshair label, the axis labels and the label spacing from them. The
 * zone lives in one thread-local slot that publish_display_time_zone fills and
 * chart_local_time_parts reads, so publishing on one thread leaves the others unchanged. An axis
 * asks time_axis_step how many bars lie between labels and time_axis_label for the text. Heatmap
 * labels bypass the slot and use UTC.
 */
#include "korvane-app/chart/time_labels.h"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-core/kit/zone_time.h"

namespace korvane::chart {

namespace {

using market::TimeframeKind;

struct ZoneSlot {
  DisplayTimeZone zone;
  const date::time_zone* tz = nullptr;  // nothing for UTC (or an unknown name)
};

// Starts as the System kind with a null tz, so a thread that never publishes still gets the
// machine's zone: chart_local_time_parts resolves it on first use.
thread_local ZoneSlot t_zone;

// The result belongs to the date library's zone database and is only borrowed here. Both lookups
// throw when they find no zone, and the null returned then means UTC to parts_of.
const date::time_zone* resolve(const DisplayTimeZone& z) {
  try {
    if (z.kind == DisplayTimeZone::Kind::System) return date::current_zone();
    if (z.kind == DisplayTimeZone::Kind::Iana) return date::locate_zone(z.name);
  } catch (const std::exception&) {
    // An unknown zone or a missing zone database: show UTC rather than fail.
  }
  return nullptr;
}

LocalDateTimeParts parts_of(std::chrono::sys_time<std::chrono::milliseconds> utc, const date::time_zone* tz) {
  using namespace std::chrono;
  date::local_time<milliseconds> local;
  local = date::local_time<milliseconds>(milliseconds(kit::zone_local_ms(tz, utc.time_since_epoch().count())));
  // floor rounds towards the past, so the time of day stays non-negative before 1970 too: a local
  // time of -1 ms gives 31 December 1969 and 23:59:59, where truncation would give day 0 and a
  // negative time.
  auto day = date::floor<date::days>(local);
  date::year_month_day ymd(day);
  date::hh_mm_ss<milliseconds> hms(local - day);
  LocalDateTimeParts p;
  p.year = static_cast<int>(ymd.year());
  p.month = static_cast<unsigned>(ymd.month());
  p.day = static_cast<unsigned>(ymd.day());
  p.hour = static_cast<std::uint32_t>(hms.hours().count());
  p.minute = static_cast<std::uint32_t>(hms.minutes().count());
  p.second = static_cast<std::uint32_t>(hms.seconds().count());
  // ISO weekdays run from Monday 1 to Sunday 7, so this gives 0 to 6. The epoch day was a
  // Thursday, 4 - 1 = 3, the default in LocalDateTimeParts.
  p.weekday = date::weekday(day).iso_encoding() - 1;
  return p;
}

std::chrono::sys_time<std::chrono::milliseconds> instant(std::int64_t ms) {
  // Beyond the calendar's comfortable range the epoch stands in.
  constexpr std::int64_t kLimit = 253402300799999;  // 9999-12-31
  if (ms > kLimit || ms < -62135596800000) ms = 0;
  return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
}

// Rows follow the numeric values of ui::Language and columns start at Monday, because
// format_bar_time_label indexes both directly. A language beyond the last row falls back to row 0.
constexpr std::array<std::array<const char*, 7>, 5> kWeekdays = {{
    {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"},
    {"\u0625\u062B", "\u062B\u0644", "\u0623\u0631", "\u062E\u0645", "\u062C\u0645", "\u0633\u0628", "\u0623\u062D"},
    {"lun", "mar", "mi\u00E9", "jue", "vie", "s\u00E1b", "dom"},
    {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"},
    {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"},
}};

int yy(std::int32_t year) { return std::abs(year % 100); }

enum class Style { Seconds, Minutes, Hourly, MultiHour, Daily, Weekly, Monthly };

Style label_style(market::Timeframe tf) {
  std::uint32_t n = tf.count;
  switch (tf.kind) {
    case TimeframeKind::S1:
    case TimeframeKind::CustomSeconds:
      return Style::Seconds;
    case TimeframeKind::M1:
    case TimeframeKind::M3:
    case TimeframeKind::M5:
    case TimeframeKind::M15:
    case TimeframeKind::M30:
      return Style::Minutes;
    case TimeframeKind::CustomMinutes:
      if (n >= 6 && n <= 59) return Style::Minutes;
      if (n >= 60 && n <= 179) return Style::Hourly;
      return Style::MultiHour;
    case TimeframeKind::H1:
    case TimeframeKind::H2:
      return Style::Hourly;
    case TimeframeKind::CustomHours:
      return n == 1 || n == 2 ? Style::Hourly : Style::MultiHour;
    case TimeframeKind::D1:
      return Style::Daily;
    case TimeframeKind::CustomDays:
      return n >= 1 ? Style::Daily : Style::MultiHour;
    case TimeframeKind::W1:
    case TimeframeKind::W3:
      return Style::Weekly;
    case TimeframeKind::CustomWeeks:
      return n >= 1 ? Style::Weekly : Style::MultiHour;
    case TimeframeKind::MN1:
      return Style::Monthly;
    case TimeframeKind::CustomMonths:
      return n >= 1 ? Style::Monthly : Style::MultiHour;
    default:
      return Style::MultiHour;
  }
}

// Candidate distances between labels, counted in bars rather than time: for M5, 12 bars are an
// hour and 48 are four. time_axis_step searches from the front for an entry that is large enough
// and falls back on the last, so the order matters and no list may be empty.
std::vector<std::uint64_t> ladder(market::Timeframe tf) {
  std::uint32_t n = tf.count;
  switch (tf.kind) {
    case TimeframeKind::S1:
      return {10, 30, 60, 300, 900, 1800, 3600};
    case TimeframeKind::CustomSeconds: {
      // A count of 0 is treated as 1, which keeps the multiples from collapsing to 0.
      std::uint64_t c = std::max<std::uint32_t>(n, 1);
      return {c, 3 * c, 6 * c, 12 * c, 60, 300, 900, 3600};
    }
    case TimeframeKind::M1:
      return {5, 10, 15, 30, 60, 120, 240, 480};
    case TimeframeKind::M3:
      return {5, 10, 20, 40, 80, 160, 320};
    case TimeframeKind::M5:
      return {3, 6, 12, 24, 48, 96, 192};
    case TimeframeKind::M15:
      return {2, 4, 8, 16, 32, 64, 128};
    case TimeframeKind::M30:
      return {2, 4, 8, 16, 32, 64};
    case TimeframeKind::CustomMinutes:
      if (n <= 1) return {5, 10, 15, 30, 60, 120, 240, 480};
      if (n <= 5) return {5, 10, 20, 40, 80, 160, 320};
      if (n <= 59) return {2, 4, 8, 16, 32, 64};
      return {2, 4, 8, 16, 24, 48};
    case TimeframeKind::H1:
    case TimeframeKind::H2:
      return {2, 4, 8, 16, 24, 48};
    case TimeframeKind::CustomHours:
      if (n == 1 || n == 2) return {2, 4, 8, 16, 24, 48};
      return {2, 4, 7, 14, 30, 60};
    case TimeframeKind::H4:
    case TimeframeKind::H6:
    case TimeframeKind::H12:
      return {2, 4, 7, 14, 30, 60};
    case TimeframeKind::D1:
    case TimeframeKind::CustomDays:
      return {2, 5, 7, 14, 21, 30, 60, 90};
    case TimeframeKind::W1:
      return {2, 4, 8, 13, 26, 52};
    case TimeframeKind::CustomWeeks:
      if (n == 1) return {2, 4, 8, 13, 26, 52};
      return {2, 4, 8, 13, 26};
    case TimeframeKind::W3:
      return {2, 4, 8, 13, 26};
    default:  // MN1, custom months
      return {2, 3, 6, 12, 24, 60};
  }
}

}  // namespace

void publish_display_time_zone(const DisplayTimeZone& zone) {
  // A null tz under an unchanged System or Iana zone means it was not resolved yet or the lookup
  // failed, so the lookup runs again; only UTC may keep null.
  if (t_zone.zone == zone && (t_zone.tz != nullptr || zone.kind == DisplayTimeZone::Kind::Utc)) return;
  t_zone.zone = zone;
  t_zone.tz = zone.kind == DisplayTimeZone::Kind::Utc ? nullptr : resolve(zone);
}

// Refers to this thread's slot itself, so a later publish on the thread changes what the caller
// sees; copy it to keep the old value.
const DisplayTimeZone& display_time_zone() { return t_zone.zone; }

LocalDateTimeParts chart_local_time_parts(std::int64_t ms) {
  if (t_zone.zone.kind == DisplayTimeZone::Kind::System && t_zone.tz == nullptr) t_zone.tz = resolve(t_zone.zone);
  return parts_of(instant(ms), t_zone.tz);
}

LocalDateTimeParts utc_time_parts(std::int64_t ms) { return parts_of(instant(ms), nullptr); }

std::string format_bar_time_label(std::int64_t ms, market::Timeframe tf, ui::Language lang) {
  LocalDateTimeParts p = chart_local_time_parts(ms);
  auto li = static_cast<std::size_t>(lang);
  if (li >= kWeekdays.size()) li = 0;
  std::string out = fmt::format("{} {} {} '{:02}", kWeekdays[li][std::min<std::uint32_t>(p.weekday, 6)], p.day,
                                ui::month_short_name(p.month, lang), yy(p.year));
  // The choice goes by the enum's numeric value, so renumbering TimeframeKind would change which
  // labels carry a time. Kinds matched by neither test show the date alone.
  auto k = static_cast<std::uint32_t>(tf.kind);
  if (k == 0 || k == 15)
    out += fmt::format(" {:02}:{:02}:{:02}", p.hour, p.minute, p.second);
  else if ((k >= 1 && k <= 10) || k == 16 || k == 17)
    out += fmt::format(" {:02}:{:02}", p.hour, p.minute);
  if (lang == ui::Language::Arabic) return ui::shape_arabic_uncached(out);
  return out;
}

// Wider bars get longer text. In the Daily style, 5 March 2024 reads 2024-03-05 at spacing 16 and
// 05/03 at spacing 8, while 1 March at spacing 8 reads 03/24, so the turn of a month stands out.
std::string time_axis_label(std::int64_t ms, float spacing, market::Timeframe tf) {
  LocalDateTimeParts p = chart_local_time_parts(ms);
  switch (label_style(tf)) {
    case Style::Seconds:
      if (spacing >= 20) return fmt::format("{:02}:{:02}:{:02}", p.hour, p.minute, p.second);
      if (spacing >= 4) return fmt::format("{:02}:{:02}", p.hour, p.minute);
      return fmt::format("{}/{:02}", p.day, p.month);
    case Style::Minutes:
      if (p.hour == 0 && p.minute == 0) return fmt::format("{:02}/{:02}", p.day, p.month);
      return fmt::format("{:02}:{:02}", p.hour, p.minute);
    case Style::Hourly:
      if (spacing >= 10) return fmt::format("{:02}/{:02} {:02}h", p.day, p.month, p.hour);
      if (spacing >= 3 && p.hour != 0) return fmt::format("{:02}h", p.hour);
      return fmt::format("{:02}/{:02}", p.day, p.month);
    case Style::MultiHour:
      if (spacing >= 8) return fmt::format("{:02}/{:02} {:02}h", p.day, p.month, p.hour);
      return fmt::format("{:02}/{:02}", p.day, p.month);
    case Style::Daily:
      if (spacing >= 16) return fmt::format("{}-{:02}-{:02}", p.year, p.month, p.day);
      if (spacing >= 4 && p.day >= 3) return fmt::format("{:02}/{:02}", p.day, p.month);
      return fmt::format("{:02}/{}", p.month, yy(p.year));
    case Style::Weekly:
      if (spacing >= 10) return fmt::format("{:02}/{:02}/{}", p.day, p.month, yy(p.year));
      return fmt::format("{}/{}", p.month, yy(p.year));
    case Style::Monthly:
      return fmt::format("{:02}/{}", p.month, yy(p.year));
  }
  return {};
}

std::string time_axis_day_label(std::int64_t ms) {
  const LocalDateTimeParts p = chart_local_time_parts(ms);
  return fmt::format("{:02}/{:02} {:02}:{:02}", p.day, p.month, p.hour, p.minute);
}

std::uint64_t time_axis_step(market::Timeframe tf, float bar_spacing, std::uint64_t series_len) {
  // Labels are kept at least 64 points apart. At a spacing of 6, 64 / 6 rounds up to 11 bars, and
  // H1 takes 16, its first step not below that. The 0.5 floor avoids a division by zero and caps
  // the minimum at 128.
  auto m = static_cast<std::uint64_t>(std::ceil(64.0 / std::max(static_cast<double>(bar_spacing), 0.5)));
  std::vector<std::uint64_t> steps = ladder(tf);
  bool monthly = tf.kind == TimeframeKind::MN1 || tf.kind == TimeframeKind::CustomMonths;
  for (std::uint64_t s : steps) {
    if (monthly && s == 3 && m != 3) continue;  // the quarter step only for a minimum of exactly 3
    if (s >= m) return s;
  }
  // No step was large enough: the longest one is used, cut to the series length, and never below 1
  // even for an empty series.
  return std::max<std::uint64_t>(std::min(steps.back(), series_len), 1);
}

bool is_intraday(market::Timeframe tf) {
  auto k = static_cast<std::uint32_t>(tf.kind);
  return k <= 10 || tf.kind == TimeframeKind::CustomMinutes || tf.kind == TimeframeKind::CustomHours;
}

std::int64_t heatmap_axis_step(std::int64_t span_ms, float width) {
  // At least 3 intervals, and one for each full 110 points beyond that. An hour over 880 points
  // gives 8 intervals of 450000 ms, and the first round step not below that is 600000, ten
  // minutes.
  auto n = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(width / 110.0f)), 3);
  double raw = static_cast<double>(span_ms) / static_cast<double>(n);
  for (std::int64_t s :
       {1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000})
    if (static_cast<double>(s) >= raw) return s;
  return 14400000;
}

std::string heatmap_axis_label(std::int64_t ms, std::int64_t span_ms) {
  // UTC whatever zone is published, unlike the bar labels. Windows up to ten minutes show seconds,
  // up to a day hours and minutes, and longer ones add the date.
  LocalDateTimeParts p = utc_time_parts(ms);
  if (span_ms <= 600000) return fmt::format("{:02}:{:02}:{:02}", p.hour, p.minute, p.second);
  if (span_ms <= 86400000) return fmt::format("{:02}:{:02}", p.hour, p.minute);
  return fmt::format("{:02}/{:02} {:02}:{:02}", p.day, p.month, p.hour, p.minute);
}

}  // namespace korvane::chart
