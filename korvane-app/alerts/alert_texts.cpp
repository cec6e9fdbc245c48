/*
 * Maps each text key to a fixed English string; the views point at literals and so stay valid for
 * the whole run.
 */
#include "korvane-app/alerts/alert_texts.h"

namespace korvane::alerts {

std::string_view alert_text(AlertText key) {
  switch (key) {
    case AlertText::InvalidCronExpression:
      return "Invalid cron expression";
    case AlertText::PresetEveryHour:
      return "Every hour";
    case AlertText::PresetUsOpen:
      return "Daily at 13:30 UTC (US open)";
    case AlertText::PresetWeekdays0900:
      return "Weekdays at 09:00 UTC";
    case AlertText::PresetUsClose:
      return "Daily at 20:00 UTC (US close)";
  }
  // Reached by a value outside the enum.
  return {};
}

}  // namespace korvane::alerts
