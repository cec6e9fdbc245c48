#include "korvane-app/cloud_sync/trading_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include <spdlog/logger.h>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::cloud_sync {
namespace {

using trading::ClosedTrade;
using trading::OrderStatus;
using trading::OrderType;
using trading::Side;
using trading::SimOrder;
using trading::SimPosition;
using trading::TimeInForce;

constexpr std::int64_t kRowMsPerDay = 86'400'000;
const std::int64_t kRowEarliestMs = kit::days_from_civil(1, 1, 1) * kRowMsPerDay;
const std::int64_t kRowLatestMs = kit::days_from_civil(9999, 12, 31) * kRowMsPerDay + kRowMsPerDay - 1;

constexpr std::array<std::string_view, 7> kRowStatusTexts = {"Pending",   "Open",     "PartiallyFilled", "Filled",
                                                             "Cancelled", "Rejected", "Expired"};
constexpr std::array<std::string_view, 4> kRowTifTexts = {"Gtc", "Ioc", "Fok", "Day"};
constexpr std::array<std::string_view, 7> kRowOrderTypeTexts = {
    "Market", "Limit", "Stop", "StopLimit", "TakeProfit", "TakeProfitLimit", "TrailingStop"};

template <std::size_t N>
std::optional<std::size_t> row_text_index(const std::array<std::string_view, N>& texts, std::string_view t) {
  for (std::size_t i = 0; i < N; ++i)
    if (texts[i] == t) return i;
  return std::nullopt;
}

std::optional<std::string> require_finite(std::string_view field, double v) {
  if (std::isfinite(v)) return std::nullopt;
  return std::string(field) + " is not a finite number";
}

void put_optional_number(kit::JsonValue& row, std::string_view key, const std::optional<double>& v) {
  // A non-finite optional value has no meaningful price: it travels as none.
  row.set(key, v && std::isfinite(*v) ? kit::JsonValue(*v) : kit::JsonValue());
}

void put_optional_uuid(kit::JsonValue& row, std::string_view key, const std::optional<kit::Uuid>& v) {
  row.set(key, v ? kit::JsonValue(v->to_string()) : kit::JsonValue());
}

void put_owner(kit::JsonValue& row, const RowOwner& owner) {
  row.set("account_id", owner.account_id.to_string());
  row.set("user_id", owner.user_id);
}

// Reads one enumeration column; an unknown text fails the row.
template <std::size_t N>
std::size_t read_enum_column(kit::RecordReader& r, std::string_view name,
                             const std::array<std::string_view, N>& texts) {
  const auto* v = r.peek(name);
  std::string text = r.field<std::string>(name);
  if (!r.ok() || !v) return 0;
  if (auto i = row_text_index(texts, text)) return *i;
  r.fail(kit::invalid_value(
      *v, kit::JsonSource::Text, "one of " + [&] {
        std::string all;
        for (auto t : texts) all += (all.empty() ? "" : ", ") + std::string(t);
        return all;
      }()));
  return 0;
}

constexpr std::array<std::string_view, 2> kRowSideTexts = {"Buy", "Sell"};

std::int64_t read_time_column(kit::RecordReader& r, std::string_view name) {
  return r.field_with(name, kit::decode_datetime).unix_ms();
}

std::optional<std::int64_t> read_optional_time_column(kit::RecordReader& r, std::string_view name) {
  const kit::JsonValue* v = r.peek(name);
  if (!v || v->is_null()) return std::nullopt;
  auto t = kit::decode_datetime(*v, kit::JsonSource::Text);
  if (!t) {
    r.fail(std::move(t.error()));
    return std::nullopt;
  }
  return t->unix_ms();
}

std::expected<void, std::string> require_object(const kit::JsonValue& row) {
  if (row.is_object()) return {};
  return std::unexpected(kit::invalid_type(row, kit::JsonSource::Text, "a row object").to_string());
}

template <class T, class Read>
std::expected<RowsRead<T>, std::string> read_rows(std::string_view body, Read read_one) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_array())
    return std::unexpected(kit::invalid_type(*parsed, kit::JsonSource::Text, "an array of rows").to_string());
  RowsRead<T> out;
  out.rows.reserve(parsed->size());
  for (const kit::JsonValue& row : parsed->items()) {
    auto one = read_one(row);
    if (one)
      out.rows.push_back(std::move(*one));
    else
      out.skipped.push_back(std::move(one.error()));
  }
  return out;
}

// Children of one bracket parent cancel each other; a Pending child waits for its parent.
void link_bracket_children(std::vector<SimOrder>& orders) {
  std::map<kit::Uuid, std::vector<std::size_t>> by_parent;
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (orders[i].parent_id) by_parent[*orders[i].parent_id].push_back(i);
  for (auto& [parent, members] : by_parent) {
    if (members.size() < 2) continue;
    for (std::size_t m : members)
      for (std::size_t other : members)
        if (other != m) orders[m].oco_ids.push_back(orders[other].id);
  }
}

// The order texts are read as the server's other writers may spell them: a side that is not
// exactly "Buy" is a sell, an unknown status is Open, an unknown time in force is Gtc. Only
// an unknown order type leaves the row out, since no order can be built from it.
struct OrderRowRead {
  std::optional<SimOrder> order;
  std::string unknown_order_type;
};

std::expected<OrderRowRead, std::string> read_order_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  kit::RecordReader r(row, kit::JsonSource::Text, "order row", 16);
  SimOrder o;
  o.id = r.field<kit::Uuid>("id");
  o.parent_id = r.optional_field<kit::Uuid>("parent_id");
  o.position_id = r.optional_field<kit::Uuid>("position_id");
  o.version = std::max<std::int64_t>(1, r.field_or<std::int64_t>("version", 0));
  o.symbol = r.field<std::string>("symbol");
  const std::string side = r.field<std::string>("side");
  const std::string order_type = r.field<std::string>("order_type");
  const std::string status = r.field<std::string>("status");
  const std::string tif = r.field<std::string>("time_in_force");
  o.quantity = r.field<double>("quantity");
  o.filled_qty = r.field_or<double>("filled_qty", 0.0);
  o.price = r.optional_field<double>("price");
  o.stop_price = r.optional_field<double>("stop_price");
  o.trail_fraction = r.optional_field<double>("trail_percent");
  o.filled_at = read_optional_time_column(r, "filled_at");
  o.created_at = read_time_column(r, "created_at");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
  OrderRowRead out;
  const auto type = row_text_index(kRowOrderTypeTexts, order_type);
  if (!type) {
    out.unknown_order_type = order_type;
    return out;
  }
  o.order_type = static_cast<OrderType>(*type);
  o.side = side == "Buy" ? Side::Buy : Side::Sell;
  o.status = static_cast<OrderStatus>(
      row_text_index(kRowStatusTexts, status).value_or(static_cast<std::size_t>(OrderStatus::Open)));
  o.time_in_force =
      static_cast<TimeInForce>(row_text_index(kRowTifTexts, tif).value_or(static_cast<std::size_t>(TimeInForce::Gtc)));
  o.active = !(o.parent_id && o.status == OrderStatus::Pending);
  out.order = std::move(o);
  return out;
}

// Reads a body that must be one array of row objects; any row that does not read fails it.
template <class T, class Read>
std::expected<std::vector<T>, std::string> read_all_rows(std::string_view body, Read read_one) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_array())
    return std::unexpected(kit::invalid_type(*parsed, kit::JsonSource::Text, "an array of rows").to_string());
  std::vector<T> out;
  out.reserve(parsed->size());
  for (const kit::JsonValue& row : parsed->items()) {
    if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
    auto one = read_one(row);
    if (!one) return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace

std::string row_time(std::int64_t unix_ms) {
  const std::int64_t ms = std::clamp(unix_ms, kRowEarliestMs, kRowLatestMs);
  return *kit::format_rfc3339_ms(ms, kit::Rfc3339Fraction::Millis, true);
}

std::string_view order_status_text(OrderStatus s) { return kRowStatusTexts[static_cast<std::size_t>(s)]; }
std::string_view time_in_force_text(TimeInForce t) { return kRowTifTexts[static_cast<std::size_t>(t)]; }

std::expected<kit::JsonValue, std::string> order_row(const SimOrder& o, const RowOwner& owner) {
  for (auto [name, v] : {std::pair{"quantity", o.quantity}, std::pair{"filled_qty", o.filled_qty}})
    if (auto bad = require_finite(name, v)) return std::unexpected(*bad);
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", o.id.to_string());
  put_owner(row, owner);
  put_optional_uuid(row, "parent_id", o.parent_id);
  put_optional_uuid(row, "position_id", o.position_id);
  row.set("version", o.version);
  row.set("client_event_id", o.id.to_string());
  row.set("symbol", o.symbol);
  row.set("side", trading::side_text(o.side));
  row.set("order_type", trading::order_type_text(o.order_type));
  row.set("status", order_status_text(o.status));
  row.set("quantity", o.quantity);
  row.set("filled_qty", o.filled_qty);
  put_optional_number(row, "price", o.price);
  put_optional_number(row, "stop_price", o.stop_price);
  put_optional_number(row, "trail_percent", o.trail_fraction);
  row.set("time_in_force", time_in_force_text(o.time_in_force));
  row.set("filled_at", o.filled_at ? kit::JsonValue(row_time(*o.filled_at)) : kit::JsonValue());
  return row;
}

std::expected<kit::JsonValue, std::string> position_row(const SimPosition& p, const RowOwner& owner) {
  for (auto [name, v] : {std::pair{"quantity", p.quantity}, std::pair{"entry_price", p.entry_price},
                         std::pair{"current_price", p.current_price}, std::pair{"realized_pnl", p.realized_pnl},
                         std::pair{"commission", p.commission}})
    if (auto bad = require_finite(name, v)) return std::unexpected(*bad);
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", p.id.to_string());
  put_owner(row, owner);
  row.set("symbol", p.symbol);
  row.set("side", trading::side_text(p.side));
  row.set("quantity", p.quantity);
  row.set("entry_price", p.entry_price);
  row.set("current_price", p.current_price);
  row.set("realized_pnl", p.realized_pnl);
  row.set("commission", p.commission);
  row.set("version", p.version);
  row.set("opened_at", row_time(p.opened_at));
  return row;
}

std::expected<kit::JsonValue, std::string> closed_trade_row(const ClosedTrade& t, const RowOwner& owner) {
  for (auto [name, v] :
       {std::pair{"quantity", t.quantity}, std::pair{"entry_price", t.entry_price},
        std::pair{"exit_price", t.exit_price}, std::pair{"pnl", t.pnl}, std::pair{"pnl_pct", t.pnl_pct},
        std::pair{"commission", t.commission}, std::pair{"net_pnl", t.net_pnl}})
    if (auto bad = require_finite(name, v)) return std::unexpected(*bad);
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", t.id.to_string());
  put_owner(row, owner);
  row.set("symbol", t.symbol);
  row.set("side", trading::side_text(t.side));
  row.set("quantity", t.quantity);
  row.set("entry_price", t.entry_price);
  row.set("exit_price", t.exit_price);
  row.set("entry_time", row_time(t.entry_time));
  row.set("exit_time", row_time(t.exit_time));
  row.set("pnl", t.pnl);
  row.set("pnl_pct", t.pnl_pct);
  row.set("commission", t.commission);
  row.set("net_pnl", t.net_pnl);
  put_optional_number(row, "tp_price", t.tp_price);
  put_optional_number(row, "sl_price", t.sl_price);
  row.set("duration_ms", t.duration_ms);
  row.set("notes", t.notes);
  return row;
}

kit::JsonValue order_final_patch(OrderStatus final_status, std::int64_t now_ms) {
  kit::JsonValue patch = kit::JsonValue::object();
  patch.set("status", order_status_text(final_status));
  if (final_status == OrderStatus::Cancelled) patch.set("cancelled_at", row_time(now_ms));
  return patch;
}

std::expected<SimOrder, std::string> order_from_row(const kit::JsonValue& row) {
  auto read = read_order_row(row);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!read->order) return std::unexpected("unknown order_type " + read->unknown_order_type);
  return std::move(*read->order);
}

std::expected<SimPosition, std::string> position_from_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  kit::RecordReader r(row, kit::JsonSource::Text, "position row", 10);
  SimPosition p;
  p.id = r.field<kit::Uuid>("id");
  p.symbol = r.field<std::string>("symbol");
  p.side = static_cast<Side>(read_enum_column(r, "side", kRowSideTexts));
  p.quantity = r.field<double>("quantity");
  p.entry_price = r.field<double>("entry_price");
  p.current_price = r.field<double>("current_price");
  p.realized_pnl = r.field_or<double>("realized_pnl", 0.0);
  p.commission = r.field_or<double>("commission", 0.0);
  p.version = std::max<std::int64_t>(1, r.field_or<std::int64_t>("version", 1));
  p.opened_at = read_time_column(r, "opened_at");
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
  return p;
}

std::expected<ClosedTrade, std::string> closed_trade_from_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  kit::RecordReader r(row, kit::JsonSource::Text, "closed trade row", 16);
  ClosedTrade t;
  t.id = r.field<kit::Uuid>("id");
  t.symbol = r.field<std::string>("symbol");
  t.side = static_cast<Side>(read_enum_column(r, "side", kRowSideTexts));
  t.quantity = r.field<double>("quantity");
  t.entry_price = r.field<double>("entry_price");
  t.exit_price = r.field<double>("exit_price");
  t.entry_time = read_time_column(r, "entry_time");
  t.exit_time = read_time_column(r, "exit_time");
  t.pnl = r.field<double>("pnl");
  t.pnl_pct = r.field<double>("pnl_pct");
  t.commission = r.field<double>("commission");
  t.net_pnl = r.field<double>("net_pnl");
  t.tp_price = r.optional_field<double>("tp_price");
  t.sl_price = r.optional_field<double>("sl_price");
  t.duration_ms = r.field<std::int64_t>("duration_ms");
  t.notes = r.field_or<std::string>("notes", std::string());
  if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
  t.version = 1;
  return t;
}

std::expected<RowsRead<SimOrder>, std::string> parse_orders(std::string_view body) {
  auto rows = read_all_rows<OrderRowRead>(body, read_order_row);
  if (!rows) return std::unexpected(std::move(rows.error()));
  RowsRead<SimOrder> out;
  for (auto& row : *rows) {
    if (row.order) {
      out.rows.push_back(std::move(*row.order));
      continue;
    }
    kit::logger("korvane_app::app")->warn("parse_orders: unknown order_type {}, skipping", row.unknown_order_type);
  }
  link_bracket_children(out.rows);
  return out;
}

std::expected<RowsRead<SimPosition>, std::string> parse_positions(std::string_view body) {
  return read_rows<SimPosition>(body, position_from_row);
}

std::expected<RowsRead<ClosedTrade>, std::string> parse_closed_trades(std::string_view body) {
  return read_rows<ClosedTrade>(body, closed_trade_from_row);
}

std::expected<std::vector<AccountRow>, std::string> read_account_rows(std::string_view body) {
  return read_all_rows<AccountRow>(body, [](const kit::JsonValue& row) -> std::expected<AccountRow, std::string> {
    kit::RecordReader r(row, kit::JsonSource::Text, "AccountRow", 1);
    AccountRow out{r.field<std::string>("id")};
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
    return out;
  });
}

std::expected<std::vector<IdRow>, std::string> read_id_rows(std::string_view body) {
  return read_all_rows<IdRow>(body, [](const kit::JsonValue& row) -> std::expected<IdRow, std::string> {
    kit::RecordReader r(row, kit::JsonSource::Text, "IdRow", 1);
    IdRow out{r.field<kit::Uuid>("id")};
    if (auto ok = r.finish(); !ok) return std::unexpected(ok.error().to_string());
    return out;
  });
}

}  // namespace korvane::cloud_sync
