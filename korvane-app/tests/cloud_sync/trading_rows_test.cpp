/*
 * Checks the conversion between trading records and table rows in both directions. Records become
 * JSON rows through the row builders, pass through `as_stored` as a server would return them, and
 * are parsed back for comparison; the reading tests start from handwritten JSON instead. The
 * parsers differ in strictness: a bad position row is set aside and the rest is kept, while a bad
 * order row fails the whole answer, except that an unknown order type drops just its own row.
 * Order reading also derives values that the row lacks, such as the active flag and the sibling
 * links.
 */
#include "korvane-app/cloud_sync/trading_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/log.h"

namespace korvane::cloud_sync {
namespace {

using trading::OrderStatus;
using trading::OrderType;
using trading::Side;

// The owner is passed to each row builder, since the records themselves carry no account; its id
// turns up in the account_id column.
const RowOwner kRowsOwner{*kit::Uuid::parse("11111111-2222-4333-8444-555555555555"), "user-a"};

// A server row: what was written, plus the column the table fills on insert.
std::string as_stored(kit::JsonValue row, std::string_view created_at = "2024-03-01T10:00:00Z") {
  // Only an order row has order_type, so positions and trades pass through unchanged. An order
  // written with its own created_at would keep it, and the round trip below would then show a
  // different time.
  if (row.find("symbol") && !row.find("created_at") && row.find("order_type")) row.set("created_at", created_at);
  // The parsers take a whole answer, so even a single row has to be wrapped in an array.
  kit::JsonValue body = kit::JsonValue::array();
  body.push(std::move(row));
  return kit::to_json_text(body);
}

// Fills the optional members too, with values unlike the defaults, so that a column lost on the
// way shows up as a difference.
trading::SimOrder sample_order() {
  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = "BTCUSDT";
  o.side = Side::Sell;
  o.order_type = OrderType::StopLimit;
  o.time_in_force = trading::TimeInForce::Day;
  o.status = OrderStatus::PartiallyFilled;
  o.quantity = 0.3;
  o.filled_qty = 0.1;
  o.price = 64000.5;
  o.stop_price = 64100.25;
  o.trail_fraction = 0.015;
  // This is 2024-03-01T10:00:00.123Z; the odd milliseconds show that the written text keeps the
  // fraction.
  o.filled_at = 1'709'287'200'123;
  o.version = 7;
  o.position_id = kit::Uuid::v4();
  return o;
}

TEST(TradingRows, EveryRecordWrittenReadsBackTheSame) {
  const auto o = sample_order();
  auto orow = order_row(o, kRowsOwner);
  ASSERT_TRUE(orow);
  // The order's id travels a second time under client_event_id, besides the id column that the
  // parser reads back.
  EXPECT_EQ(orow->find("client_event_id")->as_string(), o.id.to_string());
  EXPECT_EQ(orow->find("account_id")->as_string(), "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ(orow->find("filled_at")->as_string(), "2024-03-01T10:00:00.123Z");
  auto orders = parse_orders(as_stored(*orow));
  ASSERT_TRUE(orders) << orders.error();
  ASSERT_EQ(orders->rows.size(), 1u);
  const auto& back = orders->rows[0];
  EXPECT_EQ(back.id, o.id);
  EXPECT_EQ(back.side, o.side);
  EXPECT_EQ(back.order_type, o.order_type);
  EXPECT_EQ(back.time_in_force, o.time_in_force);
  EXPECT_EQ(back.status, o.status);
  // The comparison is exact, so the JSON text must carry enough digits to restore 0.3 and the
  // other doubles bit for bit.
  EXPECT_EQ(back.quantity, o.quantity);
  EXPECT_EQ(back.filled_qty, o.filled_qty);
  EXPECT_EQ(back.price, o.price);
  EXPECT_EQ(back.stop_price, o.stop_price);
  EXPECT_EQ(back.trail_fraction, o.trail_fraction);
  EXPECT_EQ(back.filled_at, o.filled_at);
  EXPECT_EQ(back.version, 7);
  EXPECT_EQ(back.position_id, o.position_id);
  // This is the default time from `as_stored`, not a value from the order: the writer leaves
  // created_at to the table.
  EXPECT_EQ(back.created_at, 1'709'287'200'000);

  // The values are matched by position: quantity 2, entry 3000, current 3010.5, then the opening
  // time, realised profit -4.5, commission 1.25 and version 9. Reordering members of the same type
  // would shift them without a compile error.
  trading::SimPosition p{kit::Uuid::v4(), "ETHUSDT", Side::Buy, 2, 3000, 3010.5, 1'709'287'200'000, -4.5, 1.25, 9};
  auto prow = position_row(p, kRowsOwner);
  ASSERT_TRUE(prow);
  auto positions = parse_positions(as_stored(*prow));
  ASSERT_TRUE(positions && positions->rows.size() == 1u);
  const auto& pb = positions->rows[0];
  EXPECT_EQ(pb.id, p.id);
  EXPECT_EQ(pb.quantity, 2);
  EXPECT_EQ(pb.current_price, 3010.5);
  EXPECT_EQ(pb.realized_pnl, -4.5);
  EXPECT_EQ(pb.commission, 1.25);
  EXPECT_EQ(pb.version, 9) << "a position keeps the version it was stored with";
  EXPECT_EQ(pb.opened_at, p.opened_at);

  // The numbers agree with each other: a short of 1000 from 1.1 to 1.09 earns 10, less 0.2
  // commission leaves 9.8, and the two times lie 3'600'500 ms apart.
  trading::ClosedTrade t;
  t.id = kit::Uuid::v4();
  t.symbol = "EURUSD";
  t.side = Side::Sell;
  t.quantity = 1000;
  t.entry_price = 1.1;
  t.exit_price = 1.09;
  t.entry_time = 1'709'287'200'000;
  t.exit_time = 1'709'290'800'500;
  t.pnl = 10;
  t.pnl_pct = 0.9;
  t.commission = 0.2;
  t.net_pnl = 9.8;
  t.duration_ms = 3'600'500;
  t.tp_price = 1.08;
  t.notes = "scalp";
  auto trow = closed_trade_row(t, kRowsOwner);
  ASSERT_TRUE(trow);
  auto trades = parse_closed_trades(as_stored(*trow));
  ASSERT_TRUE(trades && trades->rows.size() == 1u);
  const auto& tb = trades->rows[0];
  EXPECT_EQ(tb.exit_time, t.exit_time);
  EXPECT_EQ(tb.duration_ms, t.duration_ms);
  EXPECT_EQ(tb.tp_price, t.tp_price);
  // The stop price was never set and must come back as none, not as zero.
  EXPECT_EQ(tb.sl_price, std::nullopt);
  EXPECT_EQ(tb.notes, "scalp");
}

TEST(TradingRows, OutOfRangeTimesAndNonFiniteNumbersNeverWriteAnUnreadableRow) {
  // The largest 64-bit time lies far beyond a four-digit year. The writer clamps it to the end of
  // year 9999, so the row can still be parsed.
  trading::SimPosition p{kit::Uuid::v4(), "X", Side::Buy, 1, 1, 1, std::numeric_limits<std::int64_t>::max(), 0, 0, 1};
  auto prow = position_row(p, kRowsOwner);
  ASSERT_TRUE(prow);
  EXPECT_EQ(prow->find("opened_at")->as_string(), "9999-12-31T23:59:59.999Z");
  auto back = parse_positions(as_stored(*prow));
  ASSERT_TRUE(back && back->rows.size() == 1u);
  // The lower end is clamped to the start of year 1. The fraction is left out when the
  // milliseconds are zero, unlike the .999 above.
  EXPECT_EQ(row_time(std::numeric_limits<std::int64_t>::min()), "0001-01-01T00:00:00Z");

  // JSON has no NaN, and an entry price is required, so the builder refuses the record and names
  // the column in its error.
  p.entry_price = std::nan("");
  auto refused = position_row(p, kRowsOwner);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("entry_price"), std::string::npos);

  auto o = sample_order();
  // Infinity is treated according to the column: an optional price becomes null and the row is
  // still written, while a required quantity refuses the whole row.
  o.price = std::numeric_limits<double>::infinity();
  auto orow = order_row(o, kRowsOwner);
  ASSERT_TRUE(orow);
  EXPECT_TRUE(orow->find("price")->is_null()) << "an optional price that is not finite travels as none";
  o.quantity = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(order_row(o, kRowsOwner));
}

TEST(TradingRows, OneBadRowIsLeftOutAndTheOthersStay) {
  // This row is placed on both sides of each bad one, so the test also shows that reading goes on
  // after a failure. The two copies share an id and both are kept: the parser does not remove
  // duplicates.
  const std::string good = R"({"id":"aaaaaaaa-0000-4000-8000-000000000001","symbol":"A","side":"Buy",)"
                           R"("quantity":1,"entry_price":2,"current_price":3,"opened_at":"2024-01-01T00:00:00Z"})";
  struct Case {
    const char* what;
    std::string bad;
  } cases[] = {
      {"null opened_at", R"({"id":"aaaaaaaa-0000-4000-8000-000000000002","symbol":"B","side":"Buy",)"
                         R"("quantity":1,"entry_price":2,"current_price":3,"opened_at":null})"},
      {"lower-case side", R"({"id":"aaaaaaaa-0000-4000-8000-000000000003","symbol":"B","side":"buy",)"
                          R"("quantity":1,"entry_price":2,"current_price":3,"opened_at":"2024-01-01T00:00:00Z"})"},
      {"time without offset", R"({"id":"aaaaaaaa-0000-4000-8000-000000000004","symbol":"B","side":"Sell",)"
                              R"("quantity":1,"entry_price":2,"current_price":3,"opened_at":"2024-01-01T00:00:00"})"},
      {"duplicate column", R"({"id":"aaaaaaaa-0000-4000-8000-000000000005","symbol":"B","symbol":"C","side":"Sell",)"
                           R"("quantity":1,"entry_price":2,"current_price":3,"opened_at":"2024-01-01T00:00:00Z"})"},
      {"not an object", "[1,2]"},
  };
  for (const auto& c : cases) {
    auto read = parse_positions("[" + good + "," + c.bad + "," + good + "]");
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->rows.size(), 2u) << c.what;
    // The bad row is not dropped silently, it is recorded in `skipped`.
    EXPECT_EQ(read->skipped.size(), 1u) << c.what;
  }
  // Leniency ends at the row: a body that is not an array, or one cut off before its closing
  // bracket, gives no rows at all.
  EXPECT_FALSE(parse_positions("{}"));
  EXPECT_FALSE(parse_positions("[" + good));
  auto empty = parse_orders("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows.empty());
}

// An order row with the required columns; `extra` adds columns, and its own side or time in
// force replaces the default one.
std::string order_json(std::string_view id, std::string_view extra,
                       std::string_view created_at = "2024-01-01T10:00:00.123Z") {
  std::string row = std::string(R"({"id":")") + std::string(id) + R"(","symbol":"S","quantity":1)";
  // The quoted name is searched for so that a default is added only when `extra` lacks the column.
  // Writing both would repeat a column, and a repeated column makes an order row unreadable.
  if (extra.find("\"side\"") == std::string_view::npos) row += R"(,"side":"Buy")";
  if (extra.find("\"time_in_force\"") == std::string_view::npos) row += R"(,"time_in_force":"Gtc")";
  // `extra` is pasted in directly before the closing brace, so it has to be empty or begin with a
  // comma.
  return row + R"(,"created_at":")" + std::string(created_at) + "\"" + std::string(extra) + "}";
}

std::string order_rows(std::initializer_list<std::string> rows) {
  std::string out = "[";
  // The text starts as a lone bracket of length 1, so the comma is skipped for the first row only.
  for (const auto& r : rows) out += (out.size() > 1 ? "," : "") + r;
  return out + "]";
}

TEST(TradingRows, OrderTextsAreReadLeniently) {
  // Only an unknown order type (letter case counts) leaves its row out; the other texts fall
  // back to a meaning: not exactly "Buy" is Sell, an unknown status is Open, an unknown time
  // in force is Gtc.
  struct Case {
    const char* extra;
    Side side;
    OrderStatus status;
    trading::TimeInForce tif;
  } cases[] = {
      {R"(,"side":"Buy","order_type":"Limit","status":"Open","time_in_force":"Gtc")", Side::Buy, OrderStatus::Open,
       trading::TimeInForce::Gtc},
      {R"(,"side":"buy","order_type":"Limit","status":"Weird","time_in_force":"GTC")", Side::Sell, OrderStatus::Open,
       trading::TimeInForce::Gtc},
      {R"(,"side":"Sell","order_type":"Limit","status":"Expired","time_in_force":"Fok")", Side::Sell,
       OrderStatus::Expired, trading::TimeInForce::Fok},
      {R"(,"side":"","order_type":"Limit","status":"open","time_in_force":"Ioc")", Side::Sell, OrderStatus::Open,
       trading::TimeInForce::Ioc},
      // Day orders are this program's own: they keep their expiry through a reload.
      {R"(,"side":"Buy","order_type":"Limit","status":"Pending","time_in_force":"Day")", Side::Buy,
       OrderStatus::Pending, trading::TimeInForce::Day},
  };
  // Each body holds one row, so the fallback texts must leave a readable row behind and not merely
  // avoid an error. "GTC" gives Gtc through the fallback, whereas "Fok", "Ioc" and "Day" match
  // exactly.
  for (const auto& c : cases) {
    auto read = parse_orders(order_rows({order_json("bbbbbbbb-0000-4000-8000-000000000001", c.extra)}));
    ASSERT_TRUE(read) << c.extra << ": " << read.error();
    ASSERT_EQ(read->rows.size(), 1u) << c.extra;
    EXPECT_EQ(read->rows[0].side, c.side) << c.extra;
    EXPECT_EQ(read->rows[0].status, c.status) << c.extra;
    EXPECT_EQ(read->rows[0].time_in_force, c.tif) << c.extra;
  }
  // The dropped rows can be seen only in the log, so a ring buffer of eight lines is hooked onto
  // the parser's logger for this one call.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  auto log = kit::logger("korvane_app::app");
  log->sinks().push_back(sink);
  // The logger is looked up by name and shared with other code, so its level is remembered here.
  // Warnings must be let through for the two lines to reach the sink.
  const auto level = log->level();
  log->set_level(spdlog::level::warn);
  auto mixed = parse_orders(order_rows(
      {order_json("bbbbbbbb-0000-4000-8000-000000000001", R"(,"order_type":"limit","status":"Open")"),
       order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Bracket","status":"Open")"),
       order_json("bbbbbbbb-0000-4000-8000-000000000003", R"(,"order_type":"TrailingStop","status":"Open")")}));
  ASSERT_TRUE(mixed);
  ASSERT_EQ(mixed->rows.size(), 1u) << "rows of unknown order types are dropped alone";
  EXPECT_EQ(mixed->rows[0].order_type, OrderType::TrailingStop);
  // An unknown order type is logged but not listed as skipped, so a caller cannot learn of it from
  // the result.
  EXPECT_TRUE(mixed->skipped.empty());
  // The lines are copied out before the sink is detached. `pop_back` removes the last sink, so
  // this relies on no other being added since.
  const auto lines = sink->last_formatted();
  log->sinks().pop_back();
  log->set_level(level);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("parse_orders: unknown order_type limit, skipping"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("parse_orders: unknown order_type Bracket, skipping"), std::string::npos) << lines[1];
  // Reading a single row applies the same rule: lower-case "limit" gives no order.
  EXPECT_FALSE(order_from_row(*kit::parse_json(
      order_json("bbbbbbbb-0000-4000-8000-000000000001", R"(,"order_type":"limit","status":"Open")"))));
}

// Orders are all or nothing: one row with a missing, mistyped, repeated or malformed column
// rejects the good row beside it, where the position parser would have kept that one.
TEST(TradingRows, AnOrderRowThatDoesNotReadFailsTheWholeAnswer) {
  const std::string good =
      order_json("bbbbbbbb-0000-4000-8000-000000000001", R"(,"order_type":"Limit","status":"Open")");
  struct Case {
    const char* what;
    std::string bad;
  } cases[] = {
      {"symbol missing", R"({"id":"bbbbbbbb-0000-4000-8000-000000000002","side":"Buy","order_type":"Limit",)"
                         R"("status":"Open","time_in_force":"Gtc","quantity":1,"created_at":"2024-01-01T00:00:00Z"})"},
      {"quantity as text",
       order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Limit","status":"Open","quantity":"1")")},
      {"id given twice",
       order_json("bbbbbbbb-0000-4000-8000-000000000002",
                  R"(,"order_type":"Limit","status":"Open","id":"bbbbbbbb-0000-4000-8000-000000000003")")},
      {"bad uuid", order_json("not-a-uuid", R"(,"order_type":"Limit","status":"Open")")},
      {"bad parent uuid",
       order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Limit","status":"Open","parent_id":"x")")},
      {"bad date-time", order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Limit","status":"Open")",
                                   "2024-13-01T00:00:00Z")},
      {"fractional version",
       order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Limit","status":"Open","version":1.5)")},
      {"not an object", "[1]"},
  };
  for (const auto& c : cases) {
    // The good row comes first, so it has already been read when the bad one fails the answer.
    auto read = parse_orders(order_rows({good, c.bad}));
    EXPECT_FALSE(read) << c.what;
  }
  EXPECT_FALSE(parse_orders("{}"));
  EXPECT_FALSE(parse_orders("[" + good));
}

TEST(TradingRows, OrderVersionsTimesAndBracketSiblings) {
  // The first four rows vary the version: missing, 0 and -3 all become 1, and 7 is kept. The fifth
  // has an unknown column, which is ignored, and a time with an offset: 12:00 at +02:00 is 10:00
  // UTC, the same instant as the first row.
  auto versions = parse_orders(order_rows(
      {order_json("bbbbbbbb-0000-4000-8000-000000000001", R"(,"order_type":"Limit","status":"Open")"),
       order_json("bbbbbbbb-0000-4000-8000-000000000002", R"(,"order_type":"Limit","status":"Open","version":0)"),
       order_json("bbbbbbbb-0000-4000-8000-000000000003", R"(,"order_type":"Limit","status":"Open","version":7)"),
       order_json("bbbbbbbb-0000-4000-8000-000000000004", R"(,"order_type":"Limit","status":"Open","version":-3)"),
       order_json("bbbbbbbb-0000-4000-8000-000000000005", R"(,"order_type":"Limit","status":"Open","x":[1])",
                  "2024-01-01T12:00:00.123+02:00"),
       order_json("bbbbbbbb-0000-4000-8000-000000000006", R"(,"order_type":"Limit","status":"Open")",
                  "2024-01-01T10:00:00.9999Z")}));
  ASSERT_TRUE(versions) << versions.error();
  const auto& v = versions->rows;
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(v[0].version, 1);
  EXPECT_EQ(v[1].version, 1);
  EXPECT_EQ(v[2].version, 7);
  EXPECT_EQ(v[3].version, 1);
  EXPECT_EQ(v[0].created_at, v[4].created_at);
  // The fraction .9999 is cut to 999 ms, so the gap to .123 is 876 ms; rounding would have given
  // 877 and moved into the next second.
  EXPECT_EQ(v[5].created_at - v[0].created_at, 999 - 123) << "sub-millisecond digits are dropped, not rounded";
  EXPECT_EQ(v[0].filled_qty, 0.0);
  EXPECT_EQ(v[0].price, std::nullopt);

  // The parents themselves are not in the answer: children are siblings because they share a
  // parent_id, whether or not the parent was loaded.
  const std::string p1 = R"(,"parent_id":"cccccccc-0000-4000-8000-000000000001")";
  const std::string p2 = R"(,"parent_id":"cccccccc-0000-4000-8000-000000000002")";
  const std::string p3 = R"(,"parent_id":"cccccccc-0000-4000-8000-000000000003")";
  auto brackets = parse_orders(order_rows(
      {order_json("dddddddd-0000-4000-8000-000000000001", R"(,"order_type":"Limit","status":"Pending")" + p1),
       order_json("dddddddd-0000-4000-8000-000000000002", R"(,"order_type":"Stop","status":"Open")" + p1),
       order_json("dddddddd-0000-4000-8000-000000000003", R"(,"order_type":"Stop","status":"Pending")" + p2),
       order_json("dddddddd-0000-4000-8000-000000000004", R"(,"order_type":"Limit","status":"Pending")"),
       order_json("dddddddd-0000-4000-8000-000000000005", R"(,"order_type":"Limit","status":"Pending")" + p3),
       order_json("dddddddd-0000-4000-8000-000000000006", R"(,"order_type":"Limit","status":"Pending")" + p3),
       order_json("dddddddd-0000-4000-8000-000000000007", R"(,"order_type":"Limit","status":"Pending")" + p3)}));
  ASSERT_TRUE(brackets);
  const auto& b = brackets->rows;
  ASSERT_EQ(b.size(), 7u);
  // The active flag is worked out from two columns together: it is false only for an order that is
  // pending and also has a parent.
  EXPECT_FALSE(b[0].active) << "a pending bracket child waits for its parent";
  EXPECT_TRUE(b[1].active) << "the same child once open is active";
  EXPECT_FALSE(b[2].active);
  EXPECT_TRUE(b[3].active) << "a pending order without parent is active";
  EXPECT_EQ(b[0].oco_ids, std::vector<kit::Uuid>{b[1].id});
  EXPECT_EQ(b[1].oco_ids, std::vector<kit::Uuid>{b[0].id});
  EXPECT_TRUE(b[2].oco_ids.empty()) << "a single child has no partner";
  // Each child lists the others with the same parent in the order of the answer and never itself,
  // so a group of three gives two ids per order.
  EXPECT_EQ(b[4].oco_ids, (std::vector<kit::Uuid>{b[5].id, b[6].id}));
  EXPECT_EQ(b[5].oco_ids, (std::vector<kit::Uuid>{b[4].id, b[6].id}));
  EXPECT_EQ(b[6].oco_ids, (std::vector<kit::Uuid>{b[4].id, b[5].id}));
}

TEST(TradingRows, IdOnlyRowsFailTheAnswerOnAnyBadRow) {
  // Account ids are kept as plain text, so neither of these fails. The second row has no name,
  // which is accepted as well.
  auto accounts = read_account_rows(R"([{"id":"not a uuid","name":"Main"},{"id":"abc"}])");
  ASSERT_TRUE(accounts) << accounts.error();
  ASSERT_EQ(accounts->size(), 2u);
  EXPECT_EQ((*accounts)[0].id, "not a uuid") << "an account id is left to its caller to parse";

  // The same UUID may be written with hyphens, as 32 bare digits in capitals, in braces or as a
  // URN. All four are accepted, and printing one gives the lower-case form with hyphens.
  auto ids = read_id_rows(R"([{"id":"aaaaaaaa-0000-4000-8000-000000000001","symbol":"X"},)"
                          R"({"id":"AAAAAAAA00004000800000000000000A"},)"
                          R"({"id":"{aaaaaaaa-0000-4000-8000-000000000003}"},)"
                          R"({"id":"urn:uuid:aaaaaaaa-0000-4000-8000-000000000004"}])");
  ASSERT_TRUE(ids) << ids.error();
  ASSERT_EQ(ids->size(), 4u);
  EXPECT_EQ((*ids)[1].id.to_string(), "aaaaaaaa-0000-4000-8000-00000000000a");
  EXPECT_EQ((*ids)[3].id.to_string(), "aaaaaaaa-0000-4000-8000-000000000004");

  // A missing, repeated or non-text id, a null row and a bare object fail both readers, and the
  // valid first row in two of these bodies does not rescue the answer.
  for (const char* bad :
       {R"([{"id":"aaaaaaaa-0000-4000-8000-000000000001"},{"name":"no id"}])",
        R"([{"id":"aaaaaaaa-0000-4000-8000-000000000001","id":"aaaaaaaa-0000-4000-8000-000000000002"}])",
        R"([{"id":7}])", R"([null])", R"({"id":"x"})"}) {
    EXPECT_FALSE(read_account_rows(bad)) << bad;
    EXPECT_FALSE(read_id_rows(bad)) << bad;
  }
  // The text "abc" was accepted as an account id above, but here each id has to parse as a UUID.
  EXPECT_FALSE(read_id_rows(R"([{"id":"abc"}])"));
  // An empty array is a successful answer with no rows, which callers can tell apart from a
  // failure.
  auto none = read_id_rows("[]");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(TradingRows, FinalPatchCarriesTheRealStatus) {
  // The time is passed for both statuses but written only for a cancellation, under cancelled_at.
  // The whole text is compared, so an additional column in either patch would fail the test.
  auto filled = order_final_patch(OrderStatus::Filled, 1'709'287'200'000);
  EXPECT_EQ(kit::to_json_text(filled), R"({"status":"Filled"})");
  auto cancelled = order_final_patch(OrderStatus::Cancelled, 1'709'287'200'000);
  EXPECT_EQ(kit::to_json_text(cancelled), R"({"cancelled_at":"2024-03-01T10:00:00Z","status":"Cancelled"})");
}

}  // namespace
}  // namespace korvane::cloud_sync
