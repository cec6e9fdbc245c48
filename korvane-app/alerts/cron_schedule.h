// Five-field cron schedules in UTC for time alerts: presets, checking and the next fire.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvane-app/alerts/alert_texts.h"

namespace korvane::alerts {

struct CronPreset {
  int index;
  AlertText label;
  std::string_view cron;
};

std::span<const CronPreset> cron_presets();

// "*", "a-b" or "n", each optionally followed by "/s", joined by ","; numbers are unsigned
// decimals (an optional leading "+"), n and a..b within lowest..highest, s at least 1.
bool cron_field_valid(std::string_view field, unsigned lowest, unsigned highest);

// Exactly five white-space separated fields: minute, hour, day of month, month, day of week
// (0 and 7 are Sunday).
bool cron_expression_valid(std::string_view expression);

// Whether some item of the field contains the value; "*" stands for lowest..highest.
bool cron_field_matches(std::string_view field, unsigned value, unsigned lowest, unsigned highest);

// The first whole minute after now_ms (ms since the epoch, UTC) at which a valid expression
// fires, searched over one day of minutes; none when it does not fire in that day.
std::optional<std::int64_t> cron_next_fire(std::string_view expression, std::int64_t now_ms);

}  // namespace korvane::alerts
