// One alert as the alert list keeps it, and one fire of an alert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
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

// Where a member of the record travels, beside its name (the same in the row and the link).
enum AlertFieldUse : unsigned {
  kAlertColumn = 1,    // a column of the `alerts` row, read by the row reader
  kAlertWritten = 2,   // sent by the row writer
  kAlertRequired = 4,  // a row without it is rejected
  kAlertEdited = 8,    // set by the edit window
  kAlertShared = 16,   // carried by a share link
};

// The uses of a member as a constant, so a visitor can leave out at compile time the members
// whose types it has no form for (`if constexpr (decltype(uses)::value & kAlertShared)`).
template <unsigned U>
using AlertUses = std::integral_constant<unsigned, U>;

// The one field list of the record: `v(name, member, uses)` once per member, in row order.
// A member a row leaves out keeps its default above. The condition stands for the row's
// four columns kind, symbol, timeframe and payload.
template <class V>
constexpr void alert_record_fields(V&& v) {
  constexpr unsigned row = kAlertColumn | kAlertWritten;
  v("id", &AlertRecord::id, AlertUses<row | kAlertRequired>{});
  v("name", &AlertRecord::name, AlertUses<row | kAlertRequired | kAlertShared>{});
  v("condition", &AlertRecord::condition, AlertUses<row | kAlertRequired | kAlertShared>{});
  v("active", &AlertRecord::active, AlertUses<row>{});
  v("triggered", &AlertRecord::triggered, AlertUses<row>{});
  v("auto_reset", &AlertRecord::auto_reset, AlertUses<row | kAlertEdited | kAlertShared>{});
  v("notify_in_app", &AlertRecord::notify_in_app, AlertUses<row | kAlertEdited>{});
  v("notify_email", &AlertRecord::notify_email, AlertUses<row | kAlertEdited>{});
  v("notify_sound", &AlertRecord::notify_sound, AlertUses<row | kAlertEdited>{});
  v("notify_popup_os", &AlertRecord::notify_popup_os, AlertUses<row | kAlertEdited>{});
  v("sound_id", &AlertRecord::sound_id, AlertUses<row | kAlertEdited>{});
  v("channel_optouts", &AlertRecord::channel_optouts, AlertUses<row | kAlertEdited>{});
  v("channel_ids", &AlertRecord::channel_ids, AlertUses<kAlertEdited>{});  // sent beside the row
  v("message", &AlertRecord::message, AlertUses<row | kAlertEdited | kAlertShared>{});
  v("trigger_time", &AlertRecord::trigger_time, AlertUses<kAlertColumn>{});  // set by the backend
  v("expires_at", &AlertRecord::expires_at, AlertUses<row | kAlertEdited>{});
}

struct FiredAlert {
  std::string title;
  std::string message;
  Uuid alert_id{};
  std::int64_t fired_at = 0;  // ms since the epoch, UTC

  bool operator==(const FiredAlert&) const = default;
};

}  // namespace korvane::alerts
