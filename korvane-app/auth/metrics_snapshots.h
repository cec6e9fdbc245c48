#pragma once
// Named, frozen copies of the trade metrics kept in the backend table "metrics_snapshots":
// the payload's JSON form, the rows, and the list, save and delete calls.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/auth/auth_client.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/net/runtime.h"
#include "korvane-core/trading/metrics.h"

namespace korvane::auth {

struct MetricsSnapshot {
  kit::Uuid id;
  std::string name;
  double initial_balance = 0;
  trading::TradeMetrics metrics;
  std::string created_at;
  friend bool operator==(const MetricsSnapshot&, const MetricsSnapshot&) = default;
};

// The 30 keys; non-finite floats are written as null.
kit::JsonValue trade_metrics_to_json(const trading::TradeMetrics& m);
// An object with all 30 keys (unknown keys skipped, a repeated key refused) or an array of
// the 30 values in field order. A null float reads back as what the writer nulled: positive
// infinity for the profit factor (wins and no losses), NaN elsewhere.
std::expected<trading::TradeMetrics, std::string> trade_metrics_from_json(const kit::JsonValue& v);

// One row as an object with the five keys, and back (the event records of the app).
kit::JsonValue snapshot_to_row(const MetricsSnapshot& s);
std::expected<MetricsSnapshot, std::string> snapshot_from_row(const kit::JsonValue& row);

// A list of rows: an array of objects {id, name, initial_balance, payload, created_at?} or of
// arrays in that order. One bad row fails the list.
std::expected<std::vector<MetricsSnapshot>, std::string> parse_snapshot_rows(std::string_view body);

// The list query: every column, newest first.
std::string metrics_snapshots_query();

// Newest first; a failure is logged ("hydrate metrics_snapshots: ...") and gives no rows.
net::Task<std::vector<MetricsSnapshot>> list_metrics_snapshots(AuthClient client, std::string access_token);
// The stored row as the backend returns it; the error is the text to show
// ("Save snapshot failed: ...").
net::Task<std::expected<MetricsSnapshot, std::string>> save_metrics_snapshot(AuthClient client,
                                                                             std::string access_token, std::string name,
                                                                             trading::TradeMetrics metrics,
                                                                             double initial_balance);
// The id once deleted; the error is the text to show ("Delete snapshot failed: ...").
net::Task<std::expected<kit::Uuid, std::string>> delete_metrics_snapshot(AuthClient client, std::string access_token,
                                                                         kit::Uuid id);

}  // namespace korvane::auth
