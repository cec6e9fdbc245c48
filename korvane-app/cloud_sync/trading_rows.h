#pragma once
// The paper account's rows in the backend tables "orders", "positions" and "closed_trades":
// what the order sync writes and what the loads read back.
//
// Every row written reads back to the same record: times outside the range the table can
// hold are clamped into it, and a record whose required number is not finite is refused
// rather than written as a null that would make every later load of the table fail.
// Reading refuses a body that is not one JSON array; a single row that cannot be read (a
// null, an unknown side or status text, a missing column) is left out and reported, so one
// bad row never costs the others.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/row_fields.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::cloud_sync {

// Who a row belongs to: the paper account on the server and the signed-in user.
struct RowOwner {
  kit::Uuid account_id;
  std::string user_id;
};

// Time column text: RFC 3339 in UTC with "Z", milliseconds only when not zero. Values
// outside 0001-01-01 .. 9999-12-31 are clamped to those ends.
std::string row_time(std::int64_t unix_ms);

std::string_view order_status_text(trading::OrderStatus s);

// Row builders; the error names the field that cannot be written.
std::expected<kit::JsonValue, std::string> order_row(const trading::SimOrder& o, const RowOwner& owner);
std::expected<kit::JsonValue, std::string> position_row(const trading::SimPosition& p, const RowOwner& owner);
std::expected<kit::JsonValue, std::string> closed_trade_row(const trading::ClosedTrade& t, const RowOwner& owner);
// The patch that closes an order on the server once it left the local list: its final
// status, and "cancelled_at" when that status is Cancelled.
kit::JsonValue order_final_patch(trading::OrderStatus final_status, std::int64_t now_ms);

// The rows of one response that could be read, and a description of each one left out.
template <class T>
struct RowsRead {
  std::vector<T> rows;
  std::vector<std::string> skipped;
};

// Errors: the body is not one JSON array of readable rows (the reader's text with line and
// column); an order row with a missing or ill-typed column fails the whole answer. A row whose
// order type is not known is left out with a warning. Orders also get their
// one-cancels-other siblings and their active flag from the rows.
std::expected<RowsRead<trading::SimOrder>, std::string> parse_orders(std::string_view body);
std::expected<RowsRead<trading::SimPosition>, std::string> parse_positions(std::string_view body);
std::expected<RowsRead<trading::ClosedTrade>, std::string> parse_closed_trades(std::string_view body);

// Selects that ask for "id" only. Other keys are ignored; a row without "id", or with it
// twice, fails the whole answer. An account id is kept as text (its caller parses it); an
// order or position id must read as a UUID.
struct AccountRow {
  std::string id;
};
struct IdRow {
  kit::Uuid id;
};
}  // namespace korvane::cloud_sync

KORVANE_ROW_FIELDS(korvane::cloud_sync::AccountRow, "AccountRow") { v(column("id"), row.id); }

KORVANE_ROW_FIELDS(korvane::cloud_sync::IdRow, "IdRow") { v(column("id"), row.id); }

namespace korvane::cloud_sync {

std::expected<std::vector<AccountRow>, std::string> read_account_rows(std::string_view body);
std::expected<std::vector<IdRow>, std::string> read_id_rows(std::string_view body);

// One row, for the realtime appliers.
std::expected<trading::SimOrder, std::string> order_from_row(const kit::JsonValue& row);
std::expected<trading::SimPosition, std::string> position_from_row(const kit::JsonValue& row);
std::expected<trading::ClosedTrade, std::string> closed_trade_from_row(const kit::JsonValue& row);

}  // namespace korvane::cloud_sync
