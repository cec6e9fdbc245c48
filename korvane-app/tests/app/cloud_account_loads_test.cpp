// The account-scoped loads and the alert-fire load against the backend double over TLS: what
// each sends, in every outcome.
#include "korvane-app/app/cloud_account_loads.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvane-app/app/app.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-core/kit/clock.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {
namespace {

using nlohmann::json;

// Gives each test a backend double with one user and a token for that user, and an event channel
// whose sending end goes to the load while the fixture keeps the receiving end.
class AccountLoads : public ::testing::Test {
 protected:
  void SetUp() override {
    user_ = double_.fake.add_user("a@x.io", "pw");
    token_ = double_.fake.access_token_for(user_);
    auto [tx, rx] = net::make_unbounded<CloudEvent>();
    tx_.emplace(std::move(tx), 1);
    rx_.emplace(std::move(rx));
  }

  void put(const char* table, json row) { double_.fake.put_row(table, row.dump()); }

  // Runs one load to its end and returns what it sent.
  std::vector<CloudEventPayload> run(net::Task<void> task) {
    // The task has ended before the channel is read, so its events are already queued and the
    // non-blocking receive finds them in order. Draining to empty also lets one test call this
    // several times without seeing events of an earlier load.
    EXPECT_TRUE(net::block_on(double_.rt, std::move(task)));
    std::vector<CloudEventPayload> out;
    while (auto ev = rx_->try_receive()) out.push_back(std::move(ev->payload));
    return out;
  }

  auth::test::BackendDouble double_;
  std::string user_, token_;
  const kit::Uuid account_ = *kit::Uuid::parse("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
  std::optional<EventSender> tx_;
  std::optional<net::Receiver<CloudEvent>> rx_;
};

TEST_F(AccountLoads, BalanceThenTheFlatFeesThatApply) {
  // Three fields are irregular on purpose: the position mode has a leading space, the maker
  // commission is null and the leverage is below 1. The load has to accept the row and settle each
  // of them.
  put("accounts", {{"id", account_.to_string()},
                   {"user_id", user_},
                   {"balance", 98765.4321},
                   {"initial_balance", 100000},
                   {"position_mode", " Hedged"},
                   {"commission_taker_bps", 5},
                   {"commission_maker_bps", nullptr},
                   {"leverage", 0.5}});
  const std::string acc = account_.to_string();
  put("account_commission_overrides",
      {{"account_id", acc}, {"asset_class", "stock"}, {"flat_usd", 1.25}, {"charge_mode", "once"}});
  // A flat fee of zero does not count as a fee, so forex must be absent from the result.
  put("account_commission_overrides",
      {{"account_id", acc}, {"asset_class", "forex"}, {"flat_usd", 0}, {"charge_mode", "once"}});
  put("account_commission_overrides",
      {{"account_id", acc}, {"asset_class", "index"}, {"flat_usd", 2}, {"charge_mode", "per_side"}});
  // The first class (crypto) fails: the classes after it are still asked.
  double_.fake.inject("/rest/v1/rpc/resolve_flat_commission",
                      korvane::testing::Reply::json(R"({"message":"boom"})", 500));
  auth::test::LogCapture log("korvane_app::app");

  auto sent = run(hydrate_account_balance(double_.client(), token_, account_, *tx_));
  // The balance comes first and the fees second, as two separate events, so a failed fee lookup
  // does not hold back the balance.
  ASSERT_EQ(sent.size(), 2u);
  const auto* balance = std::get_if<cloud_event::AccountBalanceLoaded>(&sent[0]);
  ASSERT_NE(balance, nullptr);
  EXPECT_EQ(balance->balance, 98765.4321);
  EXPECT_EQ(balance->initial_balance, 100000);
  // Basis points become a fraction by dividing by 10,000: 5 / 10,000 = 0.0005. The null maker
  // commission falls back to 10 basis points, which gives 0.001, and the leverage of 0.5 is raised
  // to 1.
  EXPECT_EQ(balance->taker_rate, 0.0005);
  EXPECT_EQ(balance->maker_rate, 0.001);
  EXPECT_EQ(balance->leverage, 1.0);
  EXPECT_TRUE(balance->hedged);
  EXPECT_EQ(balance->account_id, account_);
  EXPECT_TRUE(
      log.any_contains("Hydrated account from cloud: balance 98765.43 (initial 100000.00) "
                       "position_mode=Hedged commissions=5bps/10bps leverage=1x"));
  const auto* flat = std::get_if<cloud_event::FlatCommissionsLoaded>(&sent[1]);
  ASSERT_NE(flat, nullptr);
  // Of the four classes prepared here, stock and index remain. Crypto failed with the injected 500
  // and forex has a zero fee.
  ASSERT_EQ(flat->by_asset_class.size(), 2u);
  EXPECT_EQ(flat->by_asset_class.at("stock").flat_usd, 1.25);
  EXPECT_TRUE(flat->by_asset_class.at("stock").once);
  EXPECT_FALSE(flat->by_asset_class.at("index").once);
  // Counts the failed request too. Stopping at the first error would have left this at 1.
  EXPECT_EQ(double_.fake.count("/rest/v1/rpc/resolve_flat_commission"), 6u);
}

TEST_F(AccountLoads, AnUnreadableOrMissingAccountRowSendsNothing) {
  struct Case {
    korvane::testing::Reply reply;
    // A null pointer means that the case makes no claim about the log, not that nothing was
    // logged.
    const char* log;
  };
  const Case cases[] = {
      {korvane::testing::Reply::json("[]"), nullptr},
      {korvane::testing::Reply::json(R"([{"balance":null,"initial_balance":1}])"), nullptr},
      {korvane::testing::Reply::json(R"({"message":"down"})", 503), "hydrate_account_balance fetch: "},
  };
  for (const auto& c : cases) {
    double_.fake.inject("/rest/v1/accounts", c.reply);
    auth::test::LogCapture log("korvane_app::app");
    EXPECT_TRUE(run(hydrate_account_balance(double_.client(), token_, account_, *tx_)).empty());
    if (c.log) EXPECT_TRUE(log.any_contains(c.log));
  }
  // The count covers the three cases together: without a readable account row the load stops
  // before it asks for any fee.
  EXPECT_EQ(double_.fake.count("/rest/v1/rpc/resolve_flat_commission"), 0u);
}

TEST_F(AccountLoads, OrderEventsKeepTheServerOrderAndSkipBadRows) {
  const std::string acc = account_.to_string();
  // Builds a valid row and then lets the extra object replace or add fields, such as another
  // exec_type. An empty brace argument is a JSON null, not an object, so it leaves the defaults
  // alone.
  auto event = [&](const char* order_id, const char* created_at, json extra) {
    json row = {{"account_id", acc},   {"user_id", user_}, {"order_id", order_id},  {"exec_type", "Fill"},
                {"symbol", "BTCUSDT"}, {"side", "Buy"},    {"order_type", "Limit"}, {"created_at", created_at},
                {"quantity", 2},       {"filled_qty", 2}};
    if (extra.is_object()) row.update(extra);
    put("order_events", row);
  };
  // This row is damaged in its optional parts. An invalid position id and a null price become
  // empty values, and the row itself is kept.
  event("11111111-1111-4111-8111-111111111111", "2024-03-01T10:00:00+02:00",
        {{"ord_status", "partiallyfilled"}, {"position_id", "not-a-uuid"}, {"price", nullptr}});
  event("22222222-2222-4222-8222-222222222222", "2024-03-01T11:00:00Z", {{"exec_type", "partialfill"}});
  event("33333333-3333-4333-8333-333333333333", "2024-03-01T12:00:00Z",
        {{"ord_status", "Filled"}, {"position_id", "44444444-4444-4444-8444-444444444444"}, {"fill_price", 10.5}});
  event("not-an-id", "2024-03-01T13:00:00Z", {});

  auto sent = run(hydrate_recent_order_events(double_.client(), token_, account_, *tx_));
  ASSERT_EQ(sent.size(), 1u);
  const auto& loaded = std::get<cloud_event::OrderEventsLoaded>(sent[0]);
  EXPECT_FALSE(loaded.error);
  // Four rows went in. The one with exec_type "partialfill" and the one whose order id is no UUID
  // are dropped, and neither spoils the rest of the list.
  ASSERT_EQ(loaded.events.size(), 2u);
  EXPECT_EQ(loaded.events[0].order_id.to_string(), "33333333-3333-4333-8333-333333333333") << "newest first";
  EXPECT_EQ(loaded.events[0].ord_status, trading::OrderStatus::Filled);
  EXPECT_EQ(loaded.events[0].position_id->to_string(), "44444444-4444-4444-8444-444444444444");
  EXPECT_EQ(loaded.events[0].fill_price, 10.5);
  // The lower-case status "partiallyfilled" is read as Open and does not cause the row to be
  // rejected.
  EXPECT_EQ(loaded.events[1].ord_status, trading::OrderStatus::Open);
  EXPECT_FALSE(loaded.events[1].position_id);
  EXPECT_FALSE(loaded.events[1].price);
  // The offset has to be applied: 10:00 at +02:00 is 08:00 UTC. Ignoring it would give a value
  // 7,200,000 ms larger.
  EXPECT_EQ(loaded.events[1].created_at, 1'709'280'000'000) << "08:00 UTC";

  // A failed read also sends an event with no rows, and the error flag is what tells it apart from
  // an account without history.
  double_.fake.inject("/rest/v1/order_events", korvane::testing::Reply::json(R"({"message":"down"})", 500));
  sent = run(hydrate_recent_order_events(double_.client(), token_, account_, *tx_));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::get<cloud_event::OrderEventsLoaded>(sent[0]).events.empty());
  EXPECT_TRUE(std::get<cloud_event::OrderEventsLoaded>(sent[0]).error);
}

TEST_F(AccountLoads, OpeningEquityIsTodaysSnapshotOnly) {
  // This wall time is 2024-03-01 23:59:59.999 UTC, the last millisecond of the day, so the
  // snapshot dated 1 March still counts as today's.
  auto clock = std::make_shared<kit::ManualClock>(kit::Clock::Wall{std::chrono::milliseconds{1'709'337'599'999}});
  put("account_snapshots",
      {{"account_id", account_.to_string()}, {"user_id", user_}, {"snapshot_date", "2024-02-29"}, {"equity", 900}});
  put("account_snapshots",
      {{"account_id", account_.to_string()}, {"user_id", user_}, {"snapshot_date", "2024-03-01"}, {"equity", 1050.5}});
  auto sent = run(hydrate_today_opening_equity(double_.client(), token_, account_, clock, *tx_));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<cloud_event::OpeningEquityLoaded>(sent[0]).equity, 1050.5);
  EXPECT_EQ(std::get<cloud_event::OpeningEquityLoaded>(sent[0]).account_id, account_);

  clock->advance(std::chrono::milliseconds(1));  // past midnight UTC
  // The date is now 2 March, which has no snapshot. The event is sent with an empty equity, and
  // the older 1050.5 is not carried over.
  sent = run(hydrate_today_opening_equity(double_.client(), token_, account_, clock, *tx_));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(std::get<cloud_event::OpeningEquityLoaded>(sent[0]).equity);

  double_.fake.inject("/rest/v1/account_snapshots", korvane::testing::Reply::json(R"({"message":"down"})", 500));
  sent = run(hydrate_today_opening_equity(double_.client(), token_, account_, clock, *tx_));
  ASSERT_EQ(sent.size(), 1u) << "a failed read still answers";
  EXPECT_FALSE(std::get<cloud_event::OpeningEquityLoaded>(sent[0]).equity);
}

TEST_F(AccountLoads, AlertFiresNewestFirstAndAFailureIsNoEmptyHistory) {
  auto clock = std::make_shared<kit::ManualClock>();
  const char* alert = "55555555-5555-4555-8555-555555555555";
  // The rows go in oldest first, so the expected order has to come from sorting and cannot come
  // from the order of insertion.
  put("alert_fires", {{"user_id", user_},
                      {"alert_id", alert},
                      {"symbol", "ETHUSDT"},
                      {"message", "old"},
                      {"fired_at", "2024-03-01T10:00:00Z"}});
  put("alert_fires",
      {{"user_id", user_}, {"alert_id", "nope"}, {"message", "bad"}, {"fired_at", "2024-03-01T11:00:00Z"}});
  put("alert_fires", {{"user_id", user_},
                      {"alert_id", alert},
                      {"symbol", "ETHUSDT"},
                      {"message", "new"},
                      {"fired_at", "2024-03-01T12:00:00Z"}});
  // This fire is newer than the user's own. If the user filter were missing, it would be first in
  // the result.
  put("alert_fires",
      {{"user_id", "someone-else"}, {"alert_id", alert}, {"message", "theirs"}, {"fired_at", "2024-03-01T13:00:00Z"}});
  auto sent = run(hydrate_recent_alert_fires(double_.client(), token_, user_, clock, *tx_));
  ASSERT_EQ(sent.size(), 1u);
  const auto& fires = std::get<cloud_event::AlertFiresLoaded>(sent[0]);
  EXPECT_FALSE(fires.error);
  ASSERT_EQ(fires.fires.size(), 2u);
  EXPECT_EQ(fires.fires[0].message, "new");
  EXPECT_EQ(fires.fires[1].message, "old");
  const auto requests = double_.fake.requests();
  // The exact query is checked because it carries the user filter, the newest-first order and the
  // cap of 1000 rows.
  EXPECT_EQ(requests.back().query, "select=*&user_id=eq." + user_ + "&order=fired_at.desc&limit=1000");

  // Two kinds of failure must look the same to the receiver: an error status, and a body that is
  // valid JSON but no array.
  for (auto reply : {korvane::testing::Reply::json(R"({"message":"down"})", 500),
                     korvane::testing::Reply::json(R"({"not":"an array"})")}) {
    double_.fake.inject("/rest/v1/alert_fires", reply);
    sent = run(hydrate_recent_alert_fires(double_.client(), token_, user_, clock, *tx_));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(std::get<cloud_event::AlertFiresLoaded>(sent[0]).fires.empty());
    EXPECT_TRUE(std::get<cloud_event::AlertFiresLoaded>(sent[0]).error);
  }
}

}  // namespace
}  // namespace korvane::app
