/*
 * Converts trade metrics and their named snapshots to and from JSON, and lists, saves and deletes
 * them over the backend's REST interface. Two tables drive the conversion: kSnapshotFields for the
 * payload's fields and the MetricsSnapshot row columns for the row around it. Reply text goes
 * through parse_snapshot_rows, then read_snapshot_row for each row, which hands the payload cell
 * to trade_metrics_from_json. The first error ends a read and travels up as text. Listing turns a
 * failure into a log line and no rows, while saving and deleting return it to the caller.
 */
#include "korvane-app/auth/metrics_snapshots.h"

#include <spdlog/logger.h>

#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "korvane-app/auth/backend_client.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/row_io.h"

namespace korvane::auth {

namespace {

using trading::TradeMetrics;

// One field of the payload: its key and how it is read and written.
struct SnapshotField {
  const char* key;
  enum Kind { Count, Float, Curve } kind;
  // Only the member pointer that matches kind is set and the other two stay null, so code must
  // switch on kind before it dereferences one.
  std::uint64_t TradeMetrics::*count = nullptr;
  double TradeMetrics::*number = nullptr;
  std::vector<double> TradeMetrics::*curve = nullptr;
};

#define KORVANE_COUNT(f) \
  SnapshotField { #f, SnapshotField::Count, &TradeMetrics::f, nullptr, nullptr }
#define KORVANE_FLOAT(f) \
  SnapshotField { #f, SnapshotField::Float, nullptr, &TradeMetrics::f, nullptr }
#define KORVANE_CURVE(f) \
  SnapshotField { #f, SnapshotField::Curve, nullptr, nullptr, &TradeMetrics::f }
// The order here is the wire order of the array form: element 0 is total_trades and element 29 is
// drawdown_curve. Moving an entry would silently give array payloads other meanings, while object
// payloads go by key.
const SnapshotField kSnapshotFields[] = {
    KORVANE_COUNT(total_trades),
    KORVANE_COUNT(win_trades),
    KORVANE_COUNT(loss_trades),
    KORVANE_COUNT(breakeven_trades),
    KORVANE_FLOAT(win_rate),
    KORVANE_FLOAT(profit_factor),
    KORVANE_FLOAT(avg_win),
    KORVANE_FLOAT(avg_loss),
    KORVANE_FLOAT(avg_rr),
    KORVANE_FLOAT(largest_win),
    KORVANE_FLOAT(largest_loss),
    KORVANE_FLOAT(total_pnl),
    KORVANE_FLOAT(total_commission),
    KORVANE_FLOAT(net_pnl),
    KORVANE_FLOAT(return_pct),
    KORVANE_FLOAT(gross_profit),
    KORVANE_FLOAT(gross_loss),
    KORVANE_FLOAT(avg_winner_duration_s),
    KORVANE_FLOAT(avg_loser_duration_s),
    KORVANE_FLOAT(max_drawdown),
    KORVANE_FLOAT(max_drawdown_pct),
    KORVANE_FLOAT(sharpe_ratio),
    KORVANE_FLOAT(sortino_ratio),
    KORVANE_FLOAT(calmar_ratio),
    KORVANE_FLOAT(expectancy),
    KORVANE_COUNT(max_consecutive_wins),
    KORVANE_COUNT(max_consecutive_losses),
    KORVANE_FLOAT(avg_trade_duration_s),
    KORVANE_CURVE(equity_curve),
    KORVANE_CURVE(drawdown_curve),
};
#undef KORVANE_COUNT
#undef KORVANE_FLOAT
#undef KORVANE_CURVE

// Also reads curve elements and the row's initial_balance, so a null in those gives NaN as well;
// only the key "profit_factor" turns null into infinity.
std::expected<double, std::string> snapshot_number(const kit::JsonValue& v, const char* key) {
  if (v.is_null())
    return std::string_view(key) == "profit_factor" ? std::numeric_limits<double>::infinity()
                                                    : std::numeric_limits<double>::quiet_NaN();
  if (!v.is_number()) return std::unexpected(fmt::format("invalid type for `{}`, expected a number", key));
  return v.as_f64();
}

std::expected<void, std::string> read_snapshot_field(const SnapshotField& f, const kit::JsonValue& v, TradeMetrics& m) {
  switch (f.kind) {
    case SnapshotField::Count:
      // A parsed integer may be of kind UInt or Int, so both are taken as long as the value is not
      // negative: 7 passes, while -1 and 7.0 held as a float are refused. The sign check must come
      // before as_u64.
      if (v.kind() != kit::JsonKind::UInt && !(v.kind() == kit::JsonKind::Int && v.as_i64() >= 0))
        return std::unexpected(fmt::format("invalid type for `{}`, expected a non-negative integer", f.key));
      m.*f.count = v.as_u64();
      return {};
    case SnapshotField::Float: {
      auto n = snapshot_number(v, f.key);
      if (!n) return std::unexpected(n.error());
      m.*f.number = *n;
      return {};
    }
    case SnapshotField::Curve: {
      if (!v.is_array()) return std::unexpected(fmt::format("invalid type for `{}`, expected an array", f.key));
      // The curve is built aside and moved in after the last element has been read, so a bad
      // element leaves the metrics' own curve as it was.
      std::vector<double> out;
      for (const kit::JsonValue& x : v.items()) {
        auto n = snapshot_number(x, f.key);
        if (!n) return std::unexpected(n.error());
        out.push_back(*n);
      }
      m.*f.curve = std::move(out);
      return {};
    }
  }
  return {};
}

// Looks at key names alone, so a repeated key is refused even when it is an unknown one that the
// readers would otherwise skip.
std::expected<void, std::string> snapshot_no_repeated_keys(const kit::JsonValue& obj) {
  std::set<std::string_view> seen;
  for (const std::string& k : obj.keys())
    if (!seen.insert(k).second) return std::unexpected(fmt::format("duplicate field `{}`", k));
  return {};
}

// The metrics travel as the payload object.
struct SnapshotPayload {
  // Only writing is needed here, because reading does not go through this codec:
  // read_snapshot_column calls trade_metrics_from_json itself.
  static kit::JsonValue write(const TradeMetrics& m) { return trade_metrics_to_json(m); }
};

}  // namespace
}  // namespace korvane::auth

KORVANE_ROW_FIELDS(korvane::auth::MetricsSnapshot, "MetricsSnapshot") {
  // This list serves write_row, the select query and read_snapshot_row alike, and its order is the
  // order of cells in an array row. created_at is the one nullable column, so a row may come
  // without it.
  v(column("id"), row.id), v(column("name"), row.name), v(column("initial_balance"), row.initial_balance),
      v(column("payload"), row.metrics, auth::SnapshotPayload{}), v(nullable("created_at"), row.created_at);
}

namespace korvane::auth {
namespace {

// One column's value into the snapshot, with the snapshot reader's own error texts.
template <class M>
std::expected<void, std::string> read_snapshot_column(std::string_view key, const kit::JsonValue& v, M& m) {
  // The member's C++ type picks the reader. Any type not named in a branch falls to the last one
  // and is read as trade metrics, so a column of a new type needs its own branch.
  if constexpr (std::is_same_v<M, kit::Uuid>) {
    if (!v.is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
    auto uuid = kit::Uuid::parse(v.as_string());
    if (!uuid) return std::unexpected(uuid.error());
    m = *uuid;
  } else if constexpr (std::is_same_v<M, std::string>) {
    if (!v.is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
    m = v.as_string();
  } else if constexpr (std::is_same_v<M, double>) {
    // The key is copied because snapshot_number wants a null-terminated string. The temporary
    // lives until the end of this statement, and the error text has been formatted by then.
    auto n = snapshot_number(v, std::string(key).c_str());
    if (!n) return std::unexpected(n.error());
    m = *n;
  } else {
    auto metrics = trade_metrics_from_json(v);
    if (!metrics) return std::unexpected(metrics.error());
    m = std::move(*metrics);
  }
  return {};
}

// A row in object form, or in array form with the required columns and optionally the rest.
std::expected<MetricsSnapshot, std::string> read_snapshot_row(const kit::JsonValue& row) {
  // With the five columns above, count is 5 and required is 4, so an array row of 3 or 6 cells is
  // refused. The length check works only because the optional column comes last.
  const std::size_t count = kit::row_field_count<MetricsSnapshot>();
  std::size_t required = 0;
  kit::for_each_column<MetricsSnapshot>([&](const kit::Column& c) { required += c.need == kit::ColumnNeed::Required; });
  if (row.is_object()) {
    if (auto ok = snapshot_no_repeated_keys(row); !ok) return std::unexpected(ok.error());
  } else if (row.is_array()) {
    if (row.size() < required || row.size() > count)
      return std::unexpected(fmt::format("invalid length {}, expected {} or {} elements", row.size(), required, count));
  } else {
    return std::unexpected("invalid type for a snapshot row, expected an object or an array");
  }
  std::vector<const kit::JsonValue*> cells;
  std::optional<std::string> error;
  kit::for_each_column<MetricsSnapshot>([&](const kit::Column& c) {
    // In array form cells.size() is the index of the current column, since each column pushes
    // exactly one entry, null pointers included. Skipping the push for an absent cell would shift
    // the columns after it.
    const kit::JsonValue* v = row.is_object()             ? row.find(c.name)
                              : cells.size() < row.size() ? &row.items()[cells.size()]
                                                          : nullptr;
    // The column walk cannot be stopped early, so the first missing field is kept and later ones
    // do not overwrite it.
    if (!v && c.need == kit::ColumnNeed::Required && !error) error = fmt::format("missing field `{}`", c.name);
    cells.push_back(v);
  });
  if (error) return std::unexpected(std::move(*error));
  MetricsSnapshot s;
  // Relies on visit going through the columns in the same order as for_each_column did, so that
  // cells[i] belongs to the member at hand.
  std::size_t i = 0;
  kit::RowFields<MetricsSnapshot>::visit(s, [&](const kit::Column& c, auto& m, const auto&...) {
    const kit::JsonValue* v = cells[i++];
    // i has already moved on before this return, which keeps cells and members in step. An absent
    // or null created_at leaves the member empty, while a null in a required column still goes to
    // its reader: it fails for id or name and becomes NaN for initial_balance.
    if (error || !v || (v->is_null() && c.need != kit::ColumnNeed::Required)) return;
    if (auto ok = read_snapshot_column(c.name, *v, m); !ok) error = std::move(ok.error());
  });
  if (error) return std::unexpected(std::move(*error));
  return s;
}

}  // namespace

std::expected<MetricsSnapshot, std::string> snapshot_from_row(const kit::JsonValue& row) {
  return read_snapshot_row(row);
}

kit::JsonValue snapshot_to_row(const MetricsSnapshot& s) { return kit::write_row(s); }

// Walks the same table as the reader, so a field added there is written and also required on
// reading; payloads stored without it would then fail to parse.
kit::JsonValue trade_metrics_to_json(const TradeMetrics& m) {
  kit::JsonValue obj = kit::JsonValue::object();
  for (const SnapshotField& f : kSnapshotFields) switch (f.kind) {
      case SnapshotField::Count:
        kit::put_u64(obj, f.key, m.*f.count);
        break;
      case SnapshotField::Float:
        kit::put_f64(obj, f.key, m.*f.number);
        break;
      case SnapshotField::Curve:
        kit::put_f64_list(obj, f.key, m.*f.curve);
        break;
    }
  return obj;
}

std::expected<TradeMetrics, std::string> trade_metrics_from_json(const kit::JsonValue& v) {
  TradeMetrics m;
  if (v.is_array()) {
    const auto items = v.items();
    // The length must match exactly, since values are told apart by position alone. The 30 in the
    // message is fixed text and has to follow the table's size.
    if (items.size() != std::size(kSnapshotFields))
      return std::unexpected(fmt::format("invalid length {}, expected 30 elements", items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
      if (auto ok = read_snapshot_field(kSnapshotFields[i], items[i], m); !ok) return std::unexpected(ok.error());
    return m;
  }
  if (!v.is_object()) return std::unexpected("invalid type for `payload`, expected an object");
  if (auto ok = snapshot_no_repeated_keys(v); !ok) return std::unexpected(ok.error());
  for (const SnapshotField& f : kSnapshotFields) {
    const kit::JsonValue* x = v.find(f.key);
    if (x == nullptr) return std::unexpected(fmt::format("missing field `{}`", f.key));
    if (auto ok = read_snapshot_field(f, *x, m); !ok) return std::unexpected(ok.error());
  }
  return m;
}

// An empty array is a valid reply and gives an empty list; save_metrics_snapshot checks for that
// case itself.
std::expected<std::vector<MetricsSnapshot>, std::string> parse_snapshot_rows(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_array()) return std::unexpected("invalid type for the rows, expected an array");
  std::vector<MetricsSnapshot> out;
  for (const kit::JsonValue& row : parsed->items()) {
    auto s = read_snapshot_row(row);
    if (!s) return std::unexpected(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

std::string metrics_snapshots_query() { return kit::row_select<MetricsSnapshot>() + "&order=created_at.desc"; }

// The client and token are taken by value, so the coroutine holds its own copies across the
// co_await, whatever the caller does with its own.
net::Task<std::vector<MetricsSnapshot>> list_metrics_snapshots(AuthClient client, std::string access_token) {
  auto body = co_await rest_select(client, access_token, "metrics_snapshots", metrics_snapshots_query());
  std::string error;
  if (body) {
    auto rows = parse_snapshot_rows(*body);
    if (rows) co_return std::move(*rows);
    error = BackendError::server("parse snapshots list: " + rows.error()).display();
  } else {
    error = body.error().display();
  }
  kit::logger("korvane_app::app")->warn("hydrate metrics_snapshots: {}", error);
  co_return std::vector<MetricsSnapshot>{};
}

net::Task<std::expected<MetricsSnapshot, std::string>> save_metrics_snapshot(AuthClient client,
                                                                             std::string access_token, std::string name,
                                                                             trading::TradeMetrics metrics,
                                                                             double initial_balance) {
  auto fail = [](const BackendError& e) { return std::unexpected("Save snapshot failed: " + e.display()); };
  // The server draws the id and the time.
  const MetricsSnapshot fresh{{}, std::move(name), initial_balance, std::move(metrics), {}};
  const kit::JsonValue body = kit::write_row(fresh, {"id", "created_at"});
  net::HttpRequest req =
      authorized_request(client, access_token, "POST", client.base_url + "/rest/v1/metrics_snapshots");
  // Without this header PostgREST answers an insert with an empty body, and there would be no id
  // or time to read back.
  req.headers.push_back({"Prefer", "return=representation"});
  req.body = kit::to_json_text(body);
  auto reply = co_await send_backend(client, std::move(req));
  if (!reply) co_return fail(reply.error());
  const net::HttpResponse& r = *reply;
  // A reply can arrive with an HTTP error status, so this is checked apart from a failed send. The
  // body goes into the message because it carries the backend's reason.
  if (r.status < 200 || r.status > 299)
    co_return fail(BackendError::server(fmt::format("save snapshot HTTP {}: {}", r.status, r.body)));
  auto rows = parse_snapshot_rows(r.body);
  if (!rows) co_return fail(BackendError::server("parse snapshot row: " + rows.error()));
  if (rows->empty()) co_return fail(BackendError::server("save snapshot: empty response"));
  // One row was posted, so one is expected back; the empty check above must come first, because
  // back() on an empty vector is undefined.
  co_return std::move(rows->back());
}

net::Task<std::expected<kit::Uuid, std::string>> delete_metrics_snapshot(AuthClient client, std::string access_token,
                                                                         kit::Uuid id) {
  // The id filter confines the delete to a single snapshot. The id returned below is the argument
  // itself, not something read from the reply.
  auto done = co_await rest_delete(client, access_token, "metrics_snapshots?id=eq." + id.to_string());
  if (!done) co_return std::unexpected("Delete snapshot failed: " + done.error().display());
  co_return id;
}

}  // namespace korvane::auth
