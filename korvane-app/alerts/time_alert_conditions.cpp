/*
 * Turns the alert editor's text into timeframes and alert conditions, reporting unusable input
 * through the result instead of an error text.
 */
#include "korvane-app/alerts/time_alert_conditions.h"

#include <array>
#include <charconv>

#include "korvane-app/alerts/cron_schedule.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::alerts {

using market::TimeframeKind;

namespace {

// Accepts a number only if it fills the whole text. from_chars takes no leading '+', so one is
// removed first, and "+-5" is refused.
template <class N>
std::optional<N> parse_whole(std::string_view s, auto... format) {
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  N v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, format...);
  if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

// Matches exactly, without trimming: " 1h" gives none.
std::optional<Timeframe> timeframe_from_alert_tf(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, TimeframeKind>, 7> kChoices{{
      {"1m", TimeframeKind::M1},
      {"5m", TimeframeKind::M5},
      {"15m", TimeframeKind::M15},
      {"30m", TimeframeKind::M30},
      {"1h", TimeframeKind::H1},
      {"4h", TimeframeKind::H4},
      {"1d", TimeframeKind::D1},
  }};
  for (const auto& [label, kind] : kChoices) {
    if (label == text) return Timeframe(kind);
  }
  return std::nullopt;
}

TimeConditionBuild schedule_condition(std::string_view cron_text) {
  std::string_view cron = kit::trim(cron_text);
  if (cron.empty() || !cron_expression_valid(cron)) return {};
  return {true, CronAlert{std::string(cron)}};
}

TimeConditionBuild calendar_condition(const std::optional<Uuid>& chosen_event, std::string_view offset_text) {
  auto offset = parse_whole<std::int32_t>(kit::trim(offset_text), 10);
  if (!offset || !chosen_event) return {};
  // "1500" is ready but has no condition, while "abc" or a number too large for 32 bits already
  // failed above as not ready. Both ends, -1440 and 1440, are allowed.
  if (*offset < -1440 || *offset > 1440) return {true, std::nullopt};
  return {true, CalendarEvent{*chosen_event, *offset}};
}

}  // namespace korvane::alerts
