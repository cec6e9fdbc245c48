// Visible texts of the alert data layer, by key. English for now; the UI text table will
// answer these keys in the user's language.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::alerts {

enum class AlertText : std::uint8_t {
  InvalidCronExpression,
  PresetEveryHour,
  PresetUsOpen,
  PresetWeekdays0900,
  PresetUsClose,
};

std::string_view alert_text(AlertText key);

}  // namespace korvane::alerts
