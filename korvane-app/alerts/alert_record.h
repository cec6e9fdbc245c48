// One alert as the alert list keeps it, and one fire of an alert.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/alerts/alert_condition.h"
#include "korvane-core/kit/row_fields.h"

namespace korvane::kit {
class JsonValue;
struct JsonError;
enum class JsonSource : std::uint8_t;
}  // namespace korvane::kit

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
// The edited and shared ones are marks of the list's columns; the rest follow from the columns.
enum AlertFieldUse : unsigned {
  kAlertColumn = 1,    // a column of the `alerts` row, read by the row reader
  kAlertWritten = 2,   // sent by the row writer
  kAlertRequired = 4,  // a row without it is rejected
  kAlertEdited = 8,    // set by the edit window
  kAlertShared = 16,   // carried by a share link
};

// The condition as the row's four columns kind, symbol, timeframe and payload: strict about the
// kind and symbol texts and the payload, a timeframe that is not text read as none.
struct ConditionColumns {
  static constexpr std::string_view columns[] = {"kind", "symbol", "timeframe", "payload"};
  static std::expected<AlertCondition, kit::JsonError> read(std::span<const kit::JsonValue* const> values,
                                                            kit::JsonSource src);
  static void write(const AlertCondition& condition, kit::JsonValue& row);
};

// Ids in a list; an element that is no UUID text is passed over.
struct UuidsKept {
  static std::expected<std::vector<Uuid>, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src);
  static kit::JsonValue write(const std::vector<Uuid>& ids);
};

// A time as RFC 3339 text, ms since the epoch; written in UTC, milliseconds only when not
// zero, "+00:00", null outside the calendar.
struct RowTime {
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src);
  static kit::JsonValue write(std::int64_t ms);
};

}  // namespace korvane::alerts

// The one field list of the record, in row order. The row reader is lenient (kit::read_row_loose):
// a member a row leaves out, or holds in another form, keeps its default above; the required
// ones reject the row.
KORVANE_ROW_MEMBERS(korvane::alerts::AlertRecord, "AlertRecord") {
  using namespace korvane::alerts;
  using namespace korvane::kit;
  using R = AlertRecord;
  constexpr unsigned edited = kAlertEdited;
  v(column("id"), &R::id);
  v(marked<kAlertShared>(column("name")), &R::name);
  v(marked<kAlertShared>(column("condition")), &R::condition, ConditionColumns{});
  v(lenient("active"), &R::active);
  v(lenient("triggered"), &R::triggered);
  v(marked<edited | kAlertShared>(lenient("auto_reset")), &R::auto_reset);
  v(marked<edited>(lenient("notify_in_app")), &R::notify_in_app);
  v(marked<edited>(lenient("notify_email")), &R::notify_email);
  v(marked<edited>(lenient("notify_sound")), &R::notify_sound);
  v(marked<edited>(lenient("notify_popup_os")), &R::notify_popup_os);
  v(marked<edited>(lenient("sound_id")), &R::sound_id);
  v(marked<edited>(lenient("channel_optouts")), &R::channel_optouts, UuidsKept{});
  v(marked<edited>(beside("channel_ids")), &R::channel_ids, UuidsKept{});  // sent beside the row
  v(marked<edited | kAlertShared>(lenient("message")), &R::message);
  v(server_filled(lenient("trigger_time")), &R::trigger_time, RowTime{});  // set by the backend
  v(marked<edited>(lenient("expires_at")), &R::expires_at, RowTime{});
}

namespace korvane::alerts {

// The uses of a column of the list.
template <class C>
constexpr unsigned alert_uses(const C& c) {
  unsigned uses = kit::marks_of<C>;
  if (c.in_row) uses |= c.written ? kAlertColumn | kAlertWritten : kAlertColumn;
  if (c.need == kit::ColumnNeed::Required) uses |= kAlertRequired;
  return uses;
}

// The list's members as `v(name, member, uses)`, in row order.
template <class V>
constexpr void alert_record_fields(V&& v) {
  kit::RowFields<AlertRecord>::members(
      [&](const auto& c, auto member, const auto&...) { v(c.name, member, alert_uses(c)); });
}

struct FiredAlert {
  std::string title;
  std::string message;
  Uuid alert_id{};
  std::int64_t fired_at = 0;  // ms since the epoch, UTC

  bool operator==(const FiredAlert&) const = default;
};

}  // namespace korvane::alerts
