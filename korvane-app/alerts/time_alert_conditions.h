// Conditions of the schedule and calendar alert kinds, built from the editor's text fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "korvane-app/alerts/alert_condition.h"

namespace korvane::alerts {

// Ready: the form may be created from; the condition can still be absent when a value is out
// of range (a calendar offset beyond one day).
struct TimeConditionBuild {
  bool ready = false;
  std::optional<AlertCondition> condition;
};

// The timeframes the alert editor offers: "1m", "5m", "15m", "30m", "1h", "4h", "1d".
std::optional<Timeframe> timeframe_from_alert_tf(std::string_view text);

// A cron_alert from the trimmed text when it is a valid expression.
TimeConditionBuild schedule_condition(std::string_view cron_text);

// A calendar_event for the chosen event; the offset is a whole number of minutes within
// -1440..1440.
TimeConditionBuild calendar_condition(const std::optional<Uuid>& chosen_event, std::string_view offset_text);

}  // namespace korvane::alerts
