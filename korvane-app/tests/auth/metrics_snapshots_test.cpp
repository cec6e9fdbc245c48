// Metrics snapshots: the payload reads back whatever the writer produced (an infinite profit
// factor included), rows in both forms, and the save, list and delete calls on the double.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-app/auth/backend_client.h"
#include "korvane-app/auth/metrics_snapshots.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/json_writer.h"
#include "testing/http_server.h"

namespace korvane::auth::test {
namespace {

// Builds metrics from two winning trades, net 5 and 7, and no losing one. With nothing on the loss
// side the profit factor comes out infinite, which is the value the payload tests below depend on.
trading::TradeMetrics only_wins() {
  trading::ClosedTrade a, b;
  a.net_pnl = a.pnl = 5;
  a.exit_time = 1000;
  b.net_pnl = b.pnl = 7;
  b.exit_time = 2000;
  const std::vector<trading::ClosedTrade> trades{a, b};
  return trading::compute_trade_metrics(trades, 1000);
}

constexpr const char* kSnapshotId = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// Returns the text of one object-form row, not a list, so callers add the square brackets. The
// payload is nested as a JSON object rather than as quoted text. Passing false leaves created_at
// out altogether instead of writing it as null.
std::string snapshot_row(const trading::TradeMetrics& m, bool with_created = true) {
  kit::JsonValue row = kit::JsonValue::object();
  row.set("id", kSnapshotId);
  row.set("name", "Week 1");
  row.set("initial_balance", 1000.0);
  row.set("payload", trade_metrics_to_json(m));
  if (with_created) row.set("created_at", "2025-01-01T00:00:00+00:00");
  return kit::to_json_text(row);
}

TEST(MetricsSnapshotPayload, EveryWrittenValueReadsBack) {
  const trading::TradeMetrics m = only_wins();
  ASSERT_TRUE(std::isinf(m.profit_factor));
  const kit::JsonValue json = trade_metrics_to_json(m);
  // Pins the number of written fields. A field added to the metrics changes this count and also
  // needs its key, at the right place, in the positional list below.
  EXPECT_EQ(json.size(), 30u);
  // JSON has no way to write infinity, so the writer puts null here. The reader has to turn that
  // null back into infinity for the comparison below to hold.
  EXPECT_TRUE(json.find("profit_factor")->is_null());
  auto back = trade_metrics_from_json(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);

  // The positional form carries the same 30 values in field order.
  kit::JsonValue arr = kit::JsonValue::array();
  // An array carries no names, so position alone decides which field a value lands in. This order
  // is therefore part of the format: swapping win_trades and loss_trades, for example, would read
  // back 0 wins and 2 losses.
  for (const char* key : {"total_trades",
                          "win_trades",
                          "loss_trades",
                          "breakeven_trades",
                          "win_rate",
                          "profit_factor",
                          "avg_win",
                          "avg_loss",
                          "avg_rr",
                          "largest_win",
                          "largest_loss",
                          "total_pnl",
                          "total_commission",
                          "net_pnl",
                          "return_pct",
                          "gross_profit",
                          "gross_loss",
                          "avg_winner_duration_s",
                          "avg_loser_duration_s",
                          "max_drawdown",
                          "max_drawdown_pct",
                          "sharpe_ratio",
                          "sortino_ratio",
                          "calmar_ratio",
                          "expectancy",
                          "max_consecutive_wins",
                          "max_consecutive_losses",
                          "avg_trade_duration_s",
                          "equity_curve",
                          "drawdown_curve"})
    arr.push(*json.find(key));
  EXPECT_EQ(trade_metrics_from_json(arr).value(), m);

  kit::JsonValue missing = json;
  missing = kit::JsonValue::object();
  // Rebuilds the object by walking keys and items in step, leaving out one key, so 29 of the 30
  // fields remain. The reader must then fail and name the absent field rather than fill in a
  // default.
  for (std::size_t i = 0; i < json.size(); ++i)
    if (json.keys()[i] != "sharpe_ratio") missing.set(json.keys()[i], json.items()[i]);
  EXPECT_EQ(trade_metrics_from_json(missing).error(), "missing field `sharpe_ratio`");
  kit::JsonValue negative = json;
  // A count below zero must fail the read as a whole, not wrap round to a large number.
  negative.set("total_trades", -1);
  EXPECT_FALSE(trade_metrics_from_json(negative));
}

TEST(MetricsSnapshotRows, BothFormsAndWholeListFailures) {
  const trading::TradeMetrics m = only_wins();
  // This row has no created_at. The parser accepts it and leaves the field as an empty string.
  auto rows = parse_snapshot_rows("[" + snapshot_row(m, false) + "]");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].created_at, "");
  EXPECT_EQ((*rows)[0].id.to_string(), kSnapshotId);
  // A positional row holds id, name, initial balance and payload in that order, here without
  // created_at. Its payload is still in object form, so the form of the row does not dictate the
  // form of the payload inside it.
  const std::string positional =
      std::string("[[\"") + kSnapshotId + "\",\"P\",500," + kit::to_json_text(trade_metrics_to_json(m)) + "]]";
  EXPECT_EQ(parse_snapshot_rows(positional).value().at(0).name, "P");
  EXPECT_FALSE(parse_snapshot_rows("{}"));
  // The first row is complete and the second lacks its payload. One bad row fails the whole list,
  // so a caller never gets a shortened list that looks complete.
  std::string no_payload =
      "[" + snapshot_row(m) + R"(,{"id":")" + kSnapshotId + R"(","name":"x","initial_balance":1}])";
  EXPECT_EQ(parse_snapshot_rows(no_payload).error(), "missing field `payload`");
}

TEST(MetricsSnapshotCalls, SaveListDeleteOnTheDouble) {
  BackendDouble d;
  auto client = d.client();
  const trading::TradeMetrics m = only_wins();
  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{201, "[" + snapshot_row(m) + "]"});
  auto saved = net::block_on(d.rt, save_metrics_snapshot(client, "tok", "Week 1", m, 1000));
  // Two layers are checked in order: whether the blocking call produced a result, then whether the
  // save itself succeeded. The message reads the error just when the outer layer holds a value.
  ASSERT_TRUE(saved && *saved) << (saved && !*saved ? saved->error() : "");
  EXPECT_EQ((*saved)->metrics, m);
  const auto reqs = d.fake.requests();
  ASSERT_FALSE(reqs.empty());
  // This header asks the REST service to send back the inserted row. The save call needs that row,
  // because it builds the snapshot it returns from the reply.
  EXPECT_EQ(reqs.back().header("Prefer"), std::optional<std::string>("return=representation"));
  EXPECT_NE(reqs.back().body.find("\"profit_factor\":null"), std::string::npos);

  // A 201 status is not enough for success: without a returned row there is nothing to build the
  // snapshot from, so the save reports an error.
  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{201, "[]"});
  EXPECT_EQ(net::block_on(d.rt, save_metrics_snapshot(client, "tok", "x", m, 1))->error(),
            "Save snapshot failed: server returned an error: save snapshot: empty response");
  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{401, "nope"});
  EXPECT_EQ(net::block_on(d.rt, save_metrics_snapshot(client, "tok", "x", m, 1))->error(),
            "Save snapshot failed: server returned an error: save snapshot HTTP 401: nope");

  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{200, "[" + snapshot_row(m) + "]"});
  EXPECT_EQ(net::block_on(d.rt, list_metrics_snapshots(client, "tok"))->size(), 1u);
  // The capture must exist before the call whose log it checks. Unlike a save, a list call that
  // cannot parse its reply returns an empty list, so the log line is what tells this case from a
  // user with no snapshots.
  LogCapture logs("korvane_app::app");
  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{200, "{}"});
  EXPECT_TRUE(net::block_on(d.rt, list_metrics_snapshots(client, "tok"))->empty());
  EXPECT_TRUE(logs.any_contains("hydrate metrics_snapshots: server returned an error: parse snapshots list: "));

  const kit::Uuid id = kit::Uuid::parse(kSnapshotId).value();
  // A 204 reply has no body, so the id in the result cannot come from the server's answer; it is
  // the id that was asked for.
  d.fake.inject("/rest/v1/metrics_snapshots", testing::Reply{204, ""});
  EXPECT_EQ(net::block_on(d.rt, delete_metrics_snapshot(client, "tok", id))->value(), id);
  EXPECT_EQ(d.fake.requests().back().target, std::string("/rest/v1/metrics_snapshots?id=eq.") + kSnapshotId);
}

}  // namespace
}  // namespace korvane::auth::test
