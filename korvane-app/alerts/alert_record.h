// One alert as the alert list keeps it, and one fire of an alert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/alerts/alert_condition.h"

namespace korvane::alerts {

// Defaults are those a backend row takes when it leaves a member out.
struct AlertRecord {
  Uuid id{};
  std::string name;
  AlertCondition condition;
  bool active = true;
  bool triggered = false;
  bool auto_reset = false;
  bool notify_in_app = true;
  bool notify_email = false;
  bool notify_sound = true;
  bool notify_popup_os = false;
  std::optional<std::string> sound_id;
  std::vector<Uuid> channel_optouts;
  std::vector<Uuid> channel_ids;  // routing lives in alert_channels, not in the alerts row
  std::string message;
  std::optional<std::int64_t> trigger_time;  // ms since the epoch, UTC
  std::optional<std::int64_t> expires_at;    // ms since the epoch, UTC

  bool operator==(const AlertRecord&) const = default;
};

struct FiredAlert {
  std::string title;
  std::string message;
  Uuid alert_id{};
  std::int64_t fired_at = 0;  // ms since the epoch, UTC

  bool operator==(const FiredAlert&) const = default;
};

}  // namespace korvane::alerts
