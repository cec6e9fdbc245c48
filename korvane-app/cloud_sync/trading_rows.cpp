/*
 * Turns orders, positions and closed trades into JSON rows and back. One field list per record
 * type drives the writing, the reading and the column comparison in TableMirror, which is why the
 * mirrors are instantiated at the end, after the lists. Outgoing records pass through owned_row,
 * which checks the numbers and adds the owner. Incoming bodies take one of two paths: read_rows
 * leaves out a bad row and reports it, while read_all_rows fails the whole body. Orders take the
 * second path and then get their sibling links, which need the complete list.
 */
#include "korvane-app/cloud_sync/trading_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include <spdlog/logger.h>

#include "korvane-app/cloud_sync/table_mirror_impl.h"
#include "korvane-app/cloud_sync/trading_mirrors.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/rfc3339.h"
#include "korvane-core/kit/row_io.h"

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
// The last millisecond of the last day: adding a full day reaches midnight of the next one, so one
// is taken off.
const std::int64_t kRowLatestMs = kit::days_from_civil(9999, 12, 31) * kRowMsPerDay + kRowMsPerDay - 1;

// The index of a text is the numeric value of its OrderStatus, cast in both directions. Reordering
// this list or the enumeration alone would silently change the meaning of stored rows. The same
// holds for the three lists below.
constexpr std::array<std::string_view, 7> kRowStatusTexts = {"Pending",   "Open",     "PartiallyFilled", "Filled",
                                                             "Cancelled", "Rejected", "Expired"};
constexpr std::array<std::string_view, 4> kRowTifTexts = {"Gtc", "Ioc", "Fok", "Day"};
constexpr std::array<std::string_view, 7> kRowOrderTypeTexts = {
    "Market", "Limit", "Stop", "StopLimit", "TakeProfit", "TakeProfitLimit", "TrailingStop"};

constexpr std::array<std::string_view, 2> kRowSideTexts = {"Buy", "Sell"};

// The match is exact, including case: "Buy" gives 0 in the side texts, while "buy" gives nothing.
template <std::size_t N>
std::optional<std::size_t> row_text_index(const std::array<std::string_view, N>& texts, std::string_view t) {
  for (std::size_t i = 0; i < N; ++i)
    if (texts[i] == t) return i;
  return std::nullopt;
}

// Time columns: RFC 3339 text on the wire, UTC milliseconds in the record.
struct RowTime {
  static std::expected<std::int64_t, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto t = kit::decode_datetime(v, src);
    if (!t) return std::unexpected(std::move(t.error()));
    return t->unix_ms();
  }
  // Goes through row_time, so a time out of range is written as the nearest end of the range.
  static kit::JsonValue write(std::int64_t ms) { return row_time(ms); }
};

// An enumeration column whose unknown text fails the row.
template <class E, const auto& Texts>
struct StrictText {
  static std::expected<E, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto text = kit::decode_string(v, src);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto i = row_text_index(Texts, *text)) return static_cast<E>(*i);
    // The error lists the accepted texts, for example "one of Buy, Sell".
    std::string all;
    for (auto t : Texts) all += (all.empty() ? "" : ", ") + std::string(t);
    return std::unexpected(kit::invalid_value(v, src, "one of " + all));
  }
  static kit::JsonValue write(E e) { return Texts[static_cast<std::size_t>(e)]; }
};

// An enumeration column read as the server's other writers may spell it: an unknown text
// reads as `Fallback`.
template <class E, const auto& Texts, E Fallback>
struct LenientText {
  // Only an unknown text takes the fallback; a value that does not decode as a string still fails.
  // With StatusText, "Working" reads as Open, and writing that record back would send "Open".
  static std::expected<E, kit::JsonError> read(const kit::JsonValue& v, kit::JsonSource src) {
    auto text = kit::decode_string(v, src);
    if (!text) return std::unexpected(std::move(text.error()));
    return static_cast<E>(row_text_index(Texts, *text).value_or(static_cast<std::size_t>(Fallback)));
  }
  static kit::JsonValue write(E e) { return Texts[static_cast<std::size_t>(e)]; }
};

using SideText = StrictText<Side, kRowSideTexts>;
using OrderSideText = LenientText<Side, kRowSideTexts, Side::Sell>;  // not exactly "Buy": a sell
using OrderTypeText = StrictText<OrderType, kRowOrderTypeTexts>;
using StatusText = LenientText<OrderStatus, kRowStatusTexts, OrderStatus::Open>;
using TifText = LenientText<TimeInForce, kRowTifTexts, TimeInForce::Gtc>;

// An order row as read: the order type stays text, so that a type this program does not know
// leaves the row out instead of failing the answer.
struct OrderRowRead {
  SimOrder order;
  // read_order_row clears this once the type is known and stored in `order`. A text that remains
  // marks a row to leave out and is what the warning or error prints.
  std::string order_type;
};

}  // namespace
}  // namespace korvane::cloud_sync

KORVANE_ROW_FIELDS(korvane::trading::SimOrder, "order row") {
  using namespace cloud_sync;
  // `active` and `oco_ids` have no column here: they are derived after reading, and TableMirror
  // does not see a change in them. trail_percent carries trail_fraction as it is, with no codec to
  // rescale it.
  v(column("id"), row.id), v(nullable("parent_id"), row.parent_id), v(nullable("position_id"), row.position_id),
      v(defaulted("version"), row.version), v(column("symbol"), row.symbol),
      v(column("side"), row.side, OrderSideText{}), v(column("order_type"), row.order_type, OrderTypeText{}),
      v(column("status"), row.status, StatusText{}), v(column("time_in_force"), row.time_in_force, TifText{}),
      v(column("quantity"), row.quantity), v(defaulted("filled_qty"), row.filled_qty), v(nullable("price"), row.price),
      v(nullable("stop_price"), row.stop_price), v(nullable("trail_percent"), row.trail_fraction),
      v(lenient("filled_at"), row.filled_at, RowTime{}),
      v(server_filled(column("created_at")), row.created_at, RowTime{});
}

// Reuses the order's own field list, so a column added there is read here too. Only order_type is
// redirected, to the plain text and without its strict codec, which would fail the row on an
// unknown type.
KORVANE_ROW_FIELDS(korvane::cloud_sync::OrderRowRead, "order row") {
  RowFields<trading::SimOrder>::visit(row.order, [&](const Column& c, auto& m, const auto&... codec) {
    if (c.name == "order_type")
      v(c, row.order_type);
    else
      v(c, m, codec...);
  });
}

KORVANE_ROW_FIELDS(korvane::trading::SimPosition, "position row") {
  using namespace cloud_sync;
  // kPositionsTable names some of these columns by text in its left_out and lazy lists. A column
  // renamed here but not there would start to trigger writes by itself. The side is strict, unlike
  // an order's: an unknown text fails the row.
  v(column("id"), row.id), v(column("symbol"), row.symbol), v(column("side"), row.side, SideText{}),
      v(column("quantity"), row.quantity), v(column("entry_price"), row.entry_price),
      v(column("current_price"), row.current_price), v(defaulted("realized_pnl"), row.realized_pnl),
      v(defaulted("commission"), row.commission), v(defaulted("version"), row.version),
      v(column("opened_at"), row.opened_at, RowTime{});
}

KORVANE_ROW_FIELDS(korvane::trading::ClosedTrade, "closed trade row") {
  using namespace cloud_sync;
  // There is no version column, so closed_trade_from_row sets the version itself. The table is
  // inserted once, so a later change to a held trade is not sent.
  v(column("id"), row.id), v(column("symbol"), row.symbol), v(column("side"), row.side, SideText{}),
      v(column("quantity"), row.quantity), v(column("entry_price"), row.entry_price),
      v(column("exit_price"), row.exit_price), v(column("entry_time"), row.entry_time, RowTime{}),
      v(column("exit_time"), row.exit_time, RowTime{}), v(column("pnl"), row.pnl), v(column("pnl_pct"), row.pnl_pct),
      v(column("commission"), row.commission), v(column("net_pnl"), row.net_pnl), v(nullable("tp_price"), row.tp_price),
      v(nullable("sl_price"), row.sl_price), v(column("duration_ms"), row.duration_ms),
      v(defaulted("notes"), row.notes);
}

namespace korvane::cloud_sync {
namespace {

// The row of a record and its owner; refused when a required number is not finite, since a
// null there would make every later load of the table fail.
template <class T>
std::expected<kit::JsonValue, std::string> owned_row(const T& rec, const RowOwner& owner) {
  std::optional<std::string> bad;
  // Only members of type double in written columns are checked; a member of another type passes
  // unchecked. The first bad one is reported, so a NaN quantity gives "quantity is not a finite
  // number" even if a later column is bad too.
  kit::RowFields<T>::visit(rec, [&](const kit::Column& c, const auto& m, const auto&...) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(m)>, double>)
      if (c.written && !bad && !std::isfinite(m)) bad = std::string(c.name) + " is not a finite number";
  });
  if (bad) return std::unexpected(std::move(*bad));
  kit::JsonValue row = kit::write_row(rec);
  // The owner columns are not in the field lists, so they are added after write_row and play no
  // part in the mirror's comparison.
  row.set("account_id", owner.account_id.to_string());
  row.set("user_id", owner.user_id);
  return row;
}

// Rejects a null, number or nested array before any column is looked up, so the error speaks of
// the row and not of a missing column.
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
  // A failed row costs only itself: its error text goes to `skipped` and the loop goes on. Rows
  // keep their order in the body, and an empty array gives an empty result, not an error.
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
  // Holds positions in `orders`, which stay valid because the vector does not grow here. The
  // parent itself need not be in the list.
  std::map<kit::Uuid, std::vector<std::size_t>> by_parent;
  for (std::size_t i = 0; i < orders.size(); ++i)
    if (orders[i].parent_id) by_parent[*orders[i].parent_id].push_back(i);
  for (auto& [parent, members] : by_parent) {
    if (members.size() < 2) continue;
    // Each child gets the ids of all the others: with children A, B and C, A gets B and C. The ids
    // are appended, so a second run over the same orders would add them twice.
    for (std::size_t m : members)
      for (std::size_t other : members)
        if (other != m) orders[m].oco_ids.push_back(orders[other].id);
  }
}

// Reads one order row. Only an unknown order type leaves it out, since no order can be built
// from it; the other texts read leniently (see the codecs above).
std::expected<OrderRowRead, std::string> read_order_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  OrderRowRead out;
  if (auto ok = kit::read_row_into(out, row, kit::JsonSource::Text); !ok)
    return std::unexpected(ok.error().to_string());
  SimOrder& o = out.order;
  // Keeps the version at 1 or more: a stored 0 becomes 1, and 7 stays 7.
  o.version = std::max<std::int64_t>(1, o.version);
  const auto type = row_text_index(kRowOrderTypeTexts, out.order_type);
  // Returned as a success with the text still set, because an error here would make read_all_rows
  // reject every other order as well.
  if (!type) return out;
  o.order_type = static_cast<OrderType>(*type);
  // Inactive only when both hold. A Pending child of a bracket waits; a Pending order without a
  // parent is active, and so is a child that is already Open. The status must have been read by
  // now.
  o.active = !(o.parent_id && o.status == OrderStatus::Pending);
  out.order_type.clear();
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
    // Checked here because the readers passed in for account and id rows do not do it themselves.
    if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
    auto one = read_one(row);
    // The first bad row ends the read, and the rows already read are dropped with it.
    if (!one) return std::unexpected(std::move(one.error()));
    out.push_back(std::move(*one));
  }
  return out;
}

}  // namespace

std::string row_time(std::int64_t unix_ms) {
  // The clamp must come first, since the formatter's result is dereferenced without a check. For
  // example 253402300800000, the first millisecond of year 10000, is written as the last one of
  // 9999.
  const std::int64_t ms = std::clamp(unix_ms, kRowEarliestMs, kRowLatestMs);
  return *kit::format_rfc3339_ms(ms, kit::Rfc3339Fraction::Millis, true);
}

std::string_view order_status_text(OrderStatus s) { return kRowStatusTexts[static_cast<std::size_t>(s)]; }

std::expected<kit::JsonValue, std::string> order_row(const SimOrder& o, const RowOwner& owner) {
  auto row = owned_row(o, owner);
  // Taken from the order's own id, so repeated writes of one order carry the same value. It is set
  // only if owned_row succeeded; otherwise the error is passed on.
  if (row) row->set("client_event_id", o.id.to_string());
  return row;
}

std::expected<kit::JsonValue, std::string> position_row(const SimPosition& p, const RowOwner& owner) {
  return owned_row(p, owner);
}

std::expected<kit::JsonValue, std::string> closed_trade_row(const ClosedTrade& t, const RowOwner& owner) {
  return owned_row(t, owner);
}

kit::JsonValue order_final_patch(OrderStatus final_status, std::int64_t now_ms) {
  kit::JsonValue patch = kit::JsonValue::object();
  patch.set("status", order_status_text(final_status));
  // now_ms is used only here; a Filled or Expired order gets a patch with the status alone.
  if (final_status == OrderStatus::Cancelled) patch.set("cancelled_at", row_time(now_ms));
  return patch;
}

std::expected<SimOrder, std::string> order_from_row(const kit::JsonValue& row) {
  auto read = read_order_row(row);
  if (!read) return std::unexpected(std::move(read.error()));
  // An unknown type is an error here, while parse_orders logs it and goes on. A single row also
  // gets no sibling links, since its siblings are not at hand.
  if (!read->order_type.empty()) return std::unexpected("unknown order_type " + read->order_type);
  return std::move(read->order);
}

std::expected<SimPosition, std::string> position_from_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  auto p = kit::read_row<SimPosition>(row, kit::JsonSource::Text);
  if (!p) return std::unexpected(p.error().to_string());
  // The same lower bound as for orders, so a position read from the server never has a version
  // below 1.
  p->version = std::max<std::int64_t>(1, p->version);
  return std::move(*p);
}

std::expected<ClosedTrade, std::string> closed_trade_from_row(const kit::JsonValue& row) {
  if (auto ok = require_object(row); !ok) return std::unexpected(ok.error());
  auto t = kit::read_row<ClosedTrade>(row, kit::JsonSource::Text);
  if (!t) return std::unexpected(t.error().to_string());
  // A fixed value, as the row carries no version to read.
  t->version = 1;
  return std::move(*t);
}

std::expected<RowsRead<SimOrder>, std::string> parse_orders(std::string_view body) {
  auto rows = read_all_rows<OrderRowRead>(body, read_order_row);
  if (!rows) return std::unexpected(std::move(rows.error()));
  RowsRead<SimOrder> out;
  for (auto& row : *rows) {
    // An order of unknown type is only logged; `skipped` stays empty for orders, so a caller
    // cannot learn of it from the result.
    if (row.order_type.empty()) {
      out.rows.push_back(std::move(row.order));
      continue;
    }
    kit::logger("korvane_app::app")->warn("parse_orders: unknown order_type {}, skipping", row.order_type);
  }
  // Runs after the unknown types are left out, so no order is linked to a sibling that is not in
  // the result. With two children of which one was left out, the other gets no links.
  link_bracket_children(out.rows);
  return out;
}

std::expected<RowsRead<SimPosition>, std::string> parse_positions(std::string_view body) {
  // position_from_row reports an unknown side or a missing column as an error, which read_rows
  // turns into one entry in `skipped`.
  return read_rows<SimPosition>(body, position_from_row);
}

std::expected<RowsRead<ClosedTrade>, std::string> parse_closed_trades(std::string_view body) {
  return read_rows<ClosedTrade>(body, closed_trade_from_row);
}

std::expected<std::vector<AccountRow>, std::string> read_account_rows(std::string_view body) {
  return read_all_rows<AccountRow>(body, [](const kit::JsonValue& row) -> std::expected<AccountRow, std::string> {
    auto r = kit::read_row<AccountRow>(row, kit::JsonSource::Text);
    if (!r) return std::unexpected(r.error().to_string());
    return std::move(*r);
  });
}

std::expected<std::vector<IdRow>, std::string> read_id_rows(std::string_view body) {
  return read_all_rows<IdRow>(body, [](const kit::JsonValue& row) -> std::expected<IdRow, std::string> {
    auto r = kit::read_row<IdRow>(row, kit::JsonSource::Text);
    if (!r) return std::unexpected(r.error().to_string());
    return std::move(*r);
  });
}

}  // namespace korvane::cloud_sync

// The mirrors of the rows above.
namespace korvane::cloud_sync {

// These match the extern declarations in trading_mirrors.h, so other users of that header link
// against the code produced here. Each row's field list must come before its line, because the
// members visit it. A new mirrored row type needs both the extern line and one here.
template class TableMirror<trading::SimOrder>;
template class TableMirror<trading::SimPosition>;
template class TableMirror<trading::ClosedTrade>;
template class TableMirror<AccountBalanceRow>;

}  // namespace korvane::cloud_sync
