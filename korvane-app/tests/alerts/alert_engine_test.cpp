/*
 * Drives price alerts through scripted price paths and checks at which tick they fire, then checks
 * how alerts are built, listed and removed. The path test runs twice, once scanning the alert list
 * and once through a price index, and both runs must give the same fires. State lives in one
 * AlertStore per test: evaluation leaves the last price per symbol, the triggered flags and the
 * list of recent fires there, so the order of prices matters.
 */
#include "korvane-app/alerts/alert_engine.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/alerts/alert_notify.h"

namespace korvane::alerts {
namespace {

// Puts the number n into the last id byte, the name and the message, so a fire can be traced back
// to its alert from the id alone. Ids are unique as long as callers pass different numbers.
AlertRecord price_alert(std::uint8_t n, std::string symbol, double level, CrossDirection dir, bool auto_reset = false) {
  AlertRecord a;
  a.id.bytes[15] = n;
  a.name = "a" + std::to_string(n);
  a.message = "m" + std::to_string(n);
  a.condition = PriceCross{.symbol = std::move(symbol), .price = level, .direction = dir};
  a.auto_reset = auto_reset;
  return a;
}

// Fires per tick, as alert numbers, for a scripted price path of one symbol.
std::vector<std::vector<int>> fires_along(AlertStore& store, const std::vector<double>& path, bool indexed,
                                          std::int64_t first_ms = 1000) {
  std::vector<std::vector<int>> out;
  std::int64_t now = first_ms;
  for (double p : path) {
    // Remembers the list length before the tick, so entries beyond it are this tick's fires. The
    // helper counts on new fires being appended and earlier ones staying in place.
    const std::size_t before = store.recent_triggers.size();
    if (indexed) {
      // Rebuilt from the current list on every tick, so the index sees the flags that the previous
      // tick changed.
      PriceAlertIndex index(store.alerts);
      evaluate_price_alerts(store, index, "BTCUSDT", p, now);
    } else {
      evaluate_price_alerts(store, "BTCUSDT", p, now);
    }
    std::vector<int> tick;
    for (std::size_t i = before; i < store.recent_triggers.size(); ++i)
      tick.push_back(store.recent_triggers[i].alert_id.bytes[15]);
    out.push_back(tick);
    // Tick t runs at 1000 + 1000 * t ms, so index 1 is time 2000.
    now += 1000;
  }
  return out;
}

// The parameter picks the evaluation route: true goes through the index, false scans the list.
class PriceEvaluation : public ::testing::TestWithParam<bool> {};

TEST_P(PriceEvaluation, AScriptedPathFiresEachAlertExactlyWhereItCrosses) {
  // 99 -> NaN -> 102 would cross 100 without the NaN in between.
  const std::vector<double> path = {99.5, 100.0, 100.0, 101.0, 100.0, 99.0, NAN, 102.0, 100.5, 98.0, 100.0};
  struct Case {
    const char* what;
    AlertRecord alert;
    std::vector<int> fire_ticks;  // indices of the path at which it fires
  };
  // Alerts 6 to 10 hold conditions that differ from a plain match in one respect each, and sit in
  // the same store as the firing ones to show that they don't disturb them.
  auto expired = price_alert(6, "BTCUSDT", 100.0, CrossDirection::Above, true);
  expired.expires_at = 1500;  // past before the first crossing at t=2000
  auto inactive = price_alert(7, "BTCUSDT", 100.0, CrossDirection::Above, true);
  inactive.active = false;
  // The editor's "BTCUSDT" and a chart's "BTC" or "btcusdt" name one instrument.
  auto bare_coin = price_alert(8, "btc", 100.0, CrossDirection::Either, true);
  // The suffix makes this a different instrument, unlike the bare coin above, which must match.
  auto other_instrument = price_alert(10, "BTCUSDT.PERP", 100.0, CrossDirection::Either, true);
  auto not_price = price_alert(9, "BTCUSDT", 100.0, CrossDirection::Above);
  not_price.condition = VolumeSpike{};
  const std::vector<Case> cases = {
      // 99.5 -> 100 reaches the level: fires; a second 100.0 does not.
      {"above once", price_alert(1, "BTCUSDT", 100.0, CrossDirection::Above), {1}},
      {"above rearming", price_alert(2, "BTCUSDT", 100.0, CrossDirection::Above, true), {1, 10}},
      {"below once", price_alert(3, "BTCUSDT", 100.0, CrossDirection::Below), {4}},
      {"either rearming", price_alert(4, "BTCUSDT", 100.0, CrossDirection::Either, true), {1, 4, 9, 10}},
      {"below rearming", price_alert(5, "BTCUSDT", 99.0, CrossDirection::Below, true), {5, 9}},
      {"expired", expired, {}},
      {"inactive", inactive, {}},
      {"bare coin of the instrument", bare_coin, {1, 4, 9, 10}},
      {"another instrument", other_instrument, {}},
      {"not a price alert", not_price, {}},
  };
  AlertStore store;
  // Pushed in table order, which the list positions and the order of fires checked below rely on.
  for (const Case& c : cases) alerts_push(store, c.alert);
  const auto fires = fires_along(store, path, GetParam());
  for (const Case& c : cases) {
    std::vector<int> got;
    // Gathers the ticks at which this alert fired. The "either" alert gives 1 (99.5 to 100), 4
    // (101 to 100), 9 (100.5 to 98) and 10 (98 to 100).
    for (std::size_t t = 0; t < fires.size(); ++t)
      for (int n : fires[t])
        if (n == c.alert.id.bytes[15]) got.push_back(static_cast<int>(t));
    EXPECT_EQ(got, c.fire_ticks) << c.what;
  }
  // Fires of one tick follow the list order.
  EXPECT_EQ(fires[1], (std::vector<int>{1, 2, 4, 8}));
  // A non-rearming alert stays triggered with its fire time; a rearming one is armed again.
  EXPECT_TRUE(store.alerts[0].triggered);
  EXPECT_EQ(store.alerts[0].trigger_time, 2000);
  EXPECT_FALSE(store.alerts[1].triggered);
  EXPECT_FALSE(store.alerts[1].trigger_time);
  // The stored price is that of the final tick.
  EXPECT_EQ(store.last_prices.at("BTCUSDT"), 100.0);
  EXPECT_EQ(store.recent_triggers.front().title, "a1");
  EXPECT_EQ(store.recent_triggers.front().message, "m1");
}

INSTANTIATE_TEST_SUITE_P(LinearAndIndexed, PriceEvaluation, ::testing::Bool());

TEST(PriceEvaluation, TheFirstPriceOfASymbolNeverFires) {
  AlertStore store;
  alerts_push(store, price_alert(1, "ETHUSDT", 10.0, CrossDirection::Above));
  // 50 is already above the level of 10, but with no earlier price there is no crossing. The price
  // must first drop to 5 before reaching 10 counts, at time 3.
  evaluate_price_alerts(store, "ETHUSDT", 50.0, 1);
  EXPECT_TRUE(store.recent_triggers.empty());
  evaluate_price_alerts(store, "ETHUSDT", 5.0, 2);
  evaluate_price_alerts(store, "ETHUSDT", 10.0, 3);
  ASSERT_EQ(store.recent_triggers.size(), 1u);
  EXPECT_EQ(store.recent_triggers[0].fired_at, 3);
}

TEST(AlertList, BuildersAndRemove) {
  const AlertRecord up = price_alert_above("SOLUSDT", 64, "SOLUSDT > 64.00");
  const AlertRecord down = price_alert_below("SOLUSDT", 0.5, "SOLUSDT < 0.50");
  // The message is built from symbol and level, with two decimals, and not copied from the text
  // passed in.
  EXPECT_EQ(up.message, "SOLUSDT crossed above 64.00");
  EXPECT_EQ(down.message, "SOLUSDT crossed below 0.50");
  EXPECT_EQ(down.condition.get_if<PriceCross>()->direction, CrossDirection::Below);
  EXPECT_NE(up.id, down.id);
  // The high half of byte 6 holds the UUID version, here 4 for a random id.
  EXPECT_EQ(up.id.bytes[6] >> 4, 4);
  EXPECT_TRUE(up.active && up.notify_in_app && up.notify_sound);
  EXPECT_FALSE(up.notify_email || up.notify_popup_os || up.auto_reset || up.sound_id || up.expires_at);

  AlertStore store;
  alerts_push(store, up);
  alerts_push(store, down);
  // The same record goes in twice: pushing does not reject a known id, and removing by id must
  // then take out both copies and report 2. The nil id matches no record and leaves the list at 3.
  alerts_push(store, up);
  EXPECT_EQ(alerts_remove(store, kit::Uuid{}), 0u);
  EXPECT_EQ(store.alerts.size(), 3u);
  EXPECT_EQ(alerts_remove(store, up.id), 2u);
  ASSERT_EQ(store.alerts.size(), 1u);
  EXPECT_EQ(store.alerts[0].id, down.id);
}

}  // namespace
}  // namespace korvane::alerts
