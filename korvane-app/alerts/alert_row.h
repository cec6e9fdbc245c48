// Backend rows of `alerts` and `alert_fires` read back into records.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "korvane-app/alerts/alert_record.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::alerts {

// Alert id -> the channel ids it is routed to (rows of `alert_channels`).
using AlertRouting = std::unordered_map<Uuid, std::vector<Uuid>>;

// Lenient about flags and texts, strict about identity and condition. The error names the
// reason so a caller may log it; the load itself passes rejected rows over silently.
std::expected<AlertRecord, std::string> decode_alert_row(const kit::JsonValue& row);

// The next row at or after `cursor` that decodes, with its routing attached; rows that do not
// decode are consumed. Nothing once the rows are exhausted.
std::optional<AlertRecord> next_alert_with_channels(std::span<const kit::JsonValue> rows, std::size_t& cursor,
                                                    const AlertRouting& routing);

// One `alert_fires` row; nothing when its alert_id is missing or no UUID. A missing or
// unreadable fired_at takes now_ms.
std::optional<FiredAlert> parse_alert_fire_rows(const kit::JsonValue& row, std::int64_t now_ms);

// Every element that is text in a UUID form, in order.
std::vector<Uuid> parse_uuid_list(std::span<const kit::JsonValue> items);

// An RFC 3339 text to ms since the epoch, sub-millisecond digits dropped.
std::optional<std::int64_t> datetime_to_unix_ms(std::string_view text);

}  // namespace korvane::alerts
