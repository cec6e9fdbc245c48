/*
 * Checks five-field cron expressions and finds their next fire by testing minutes one after
 * another. Fields are split on white space, then on commas, and parse_item turns each item into a
 * start, end and step that both the validity check and the match use. parse_item does not check
 * ranges; cron_field_valid does, and cron_next_fire relies on that check having passed before it
 * matches. Everything is computed in UTC from milliseconds since the epoch.
 */
#include "korvane-app/alerts/cron_schedule.h"

#include <array>
#include <charconv>
#include <vector>

#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::alerts {

namespace {

constexpr std::array<CronPreset, 4> kPresets{{
    {0, AlertText::PresetEveryHour, "0 * * * *"},
    {1, AlertText::PresetUsOpen, "30 13 * * 1-5"},
    {2, AlertText::PresetWeekdays0900, "0 9 * * 1-5"},
    {3, AlertText::PresetUsClose, "0 20 * * *"},
}};

struct Bounds {
  unsigned lowest;
  unsigned highest;
};
// In field order. cron_next_fire repeats these bounds as literals, so the two must change
// together.
constexpr std::array<Bounds, 5> kFieldBounds{{{0, 59}, {0, 23}, {1, 31}, {1, 12}, {0, 7}}};

std::optional<unsigned> parse_number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Checking digits first rejects "-5" and a second "+"; a number too large for unsigned fails in
  // from_chars below.
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// One item as the values start, start + step, ... up to end.
struct Item {
  unsigned start;
  unsigned end;
  unsigned step;
};

// The step is cut off before the range is read, so "1-5/2" gives 1, 3, 5. A lone number ends at
// itself, so "5/10" means just 5.
std::optional<Item> parse_item(std::string_view item, unsigned lowest, unsigned highest) {
  if (item.empty()) return std::nullopt;
  unsigned step = 1;
  if (auto slash = item.find('/'); slash != std::string_view::npos) {
    auto s = parse_number(item.substr(slash + 1));
    if (!s || *s < 1) return std::nullopt;
    step = *s;
    item = item.substr(0, slash);
  }
  if (item == "*") return Item{lowest, highest, step};
  if (auto dash = item.find('-'); dash != std::string_view::npos) {
    auto a = parse_number(item.substr(0, dash));
    auto b = parse_number(item.substr(dash + 1));
    if (!a || !b) return std::nullopt;
    return Item{*a, *b, step};
  }
  auto n = parse_number(item);
  if (!n) return std::nullopt;
  return Item{*n, *n, step};
}

template <class F>
bool for_each_item(std::string_view field, F&& f) {
  while (true) {
    std::size_t comma = field.find(',');
    if (!f(field.substr(0, comma))) return false;
    // Tested before the prefix is removed, as npos + 1 would wrap to 0 and loop forever. A
    // trailing comma yields an empty item, which parse_item refuses.
    if (comma == std::string_view::npos) return true;
    field.remove_prefix(comma + 1);
  }
}

// Runs of white space give no empty fields. The views point into s, which must outlive them.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    char32_t cp = kit::next_code_point(s, i);
    if (kit::is_unicode_whitespace(cp)) continue;
    std::size_t end = i;
    while (i < s.size()) {
      std::size_t before = i;
      if (kit::is_unicode_whitespace(kit::next_code_point(s, i))) {
        i = before;
        break;
      }
      end = i;
    }
    out.push_back(s.substr(start, end - start));
    i = end;
  }
  return out;
}

// Rounds down for times before the epoch too: -1 over 60000 gives -1, where plain division gives
// 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::span<const CronPreset> cron_presets() { return kPresets; }

bool cron_field_valid(std::string_view field, unsigned lowest, unsigned highest) {
  return for_each_item(field, [&](std::string_view text) {
    auto item = parse_item(text, lowest, highest);
    // A backward range such as "5-1" fails here.
    return item && lowest <= item->start && item->start <= item->end && item->end <= highest;
  });
}

bool cron_expression_valid(std::string_view expression) {
  auto fields = split_white_space(expression);
  if (fields.size() != kFieldBounds.size()) return false;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!cron_field_valid(fields[i], kFieldBounds[i].lowest, kFieldBounds[i].highest)) {
      return false;
    }
  }
  return true;
}

bool cron_field_matches(std::string_view field, unsigned value, unsigned lowest, unsigned highest) {
  bool found = false;
  for_each_item(field, [&](std::string_view text) {
    auto item = parse_item(text, lowest, highest);
    // start <= value comes first so the unsigned subtraction cannot wrap. "10-40/15" matches 25,
    // since 15 % 15 is 0. The step is at least 1, so the remainder is defined.
    if (item && item->start <= value && value <= item->end && (value - item->start) % item->step == 0) {
      found = true;
    }
    return !found;
  });
  return found;
}

std::optional<std::int64_t> cron_next_fire(std::string_view expression, std::int64_t now_ms) {
  if (!cron_expression_valid(expression)) return std::nullopt;
  auto f = split_white_space(expression);
  const bool dom_any = f[2] == "*";
  const bool dow_any = f[4] == "*";
  constexpr std::int64_t kMinute = 60'000;
  constexpr std::int64_t kDay = 86'400'000;
  // Strictly later than now: 120000 gives 180000, even though now is itself a whole minute.
  std::int64_t candidate = (floor_div(now_ms, kMinute) + 1) * kMinute;
  for (int i = 0; i < 1440; ++i, candidate += kMinute) {
    std::int64_t days = floor_div(candidate, kDay);
    std::int64_t in_day = candidate - days * kDay;
    auto minute = static_cast<unsigned>(in_day / kMinute % 60);
    auto hour = static_cast<unsigned>(in_day / 3'600'000);
    // Minute and hour are tested before the date is worked out, which skips most of the day
    // cheaply for a narrow schedule.
    if (!cron_field_matches(f[0], minute, 0, 59) || !cron_field_matches(f[1], hour, 0, 23)) {
      continue;
    }
    kit::CivilDate date = kit::civil_from_days(days);
    if (!cron_field_matches(f[3], date.month, 1, 12)) continue;
    unsigned weekday = kit::weekday_from_days(days);  // Sunday = 0
    // Sunday is tried as both 0 and 7, so "0" and "5-7" both include it.
    bool weekday_match =
        cron_field_matches(f[4], weekday, 0, 7) || cron_field_matches(f[4], weekday == 0 ? 7 : weekday, 0, 7);
    // When both day fields are restricted, either may match: "0 0 13 * 5" fires on the 13th and on
    // Fridays. Without !dow_any, a "*" weekday would match daily and cancel the day of month.
    bool day_ok = dom_any ? weekday_match : cron_field_matches(f[2], date.day, 1, 31) || (!dow_any && weekday_match);
    if (day_ok) return candidate;
  }
  return std::nullopt;
}

}  // namespace korvane::alerts
