// The DOM ladder's figures: row keys and row marks, tick suggestions and the custom list, the
// ladder's size, scrolling, the price hold, own orders, level alerts and the stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-app/windows/dom/dom_figures.h"

namespace korvane::windows {
namespace {

// Checks the ladder's calculations directly, with no window drawn. Row marks, alert counts and own
// orders rest on the row key, the price divided by the tick and rounded to an integer, so prices a
// fraction of a tick apart can share a row. dom_alert_on and dom_order_of build the records these
// functions read. Scrolling, holding a price, applying stored settings and the book pulse carry
// state between calls, so the order of the calls in those tests matters.
TEST(DomFigures, RowKeysRoundHalvesAwayAndSaturate) {
  EXPECT_EQ(dom_row_key(100.004, 0.01), 10000);
  // 65000.4 and 64999.6 both round to 65000, so the two prices share a row.
  EXPECT_EQ(dom_row_key(650.004, 0.01), dom_row_key(649.996, 0.01));
  EXPECT_EQ(dom_row_key(0.25, 0.5), 1);
  EXPECT_EQ(dom_row_key(-0.25, 0.5), -1);
  EXPECT_EQ(dom_row_key(std::nan(""), 0.1), 0);
  // The quotient overflows to infinity, and casting that to an integer is undefined in C++, so the
  // key must be capped before the cast.
  EXPECT_EQ(dom_row_key(1e300, 1e-9), std::numeric_limits<std::int64_t>::max());
}

// A computed row price (1001 x 0.1 = 100.10000000000001) must still be the best bid's row, not
// a spread row whose size would be hidden.
TEST(DomFigures, RowMarksCompareRowKeysNotComputedPrices) {
  const double row_price = 1001 * 0.1;
  // Guards the premise: if the two doubles were equal, the test would prove nothing.
  ASSERT_NE(row_price, 100.1);
  const DomRowMarks bid = dom_row_marks(row_price, 100.1, 100.3, 0.1);
  EXPECT_TRUE(bid.best_bid);
  EXPECT_FALSE(bid.spread);
  // Key 1002 lies strictly between the bid's 1001 and the ask's 1003, so this row is spread.
  const DomRowMarks inside = dom_row_marks(1002 * 0.1, 100.1, 100.3, 0.1);
  EXPECT_TRUE(inside.spread);
  EXPECT_FALSE(inside.best_bid || inside.best_ask);
  EXPECT_TRUE(dom_row_marks(1003 * 0.1, 100.1, 100.3, 0.1).best_ask);
}

TEST(DomFigures, TickCandidatesFromTheSpreadOrTheMid) {
  struct Case {
    double bid, ask;
    std::vector<double> want;
    std::vector<std::string> pills;
  };
  // The ticks are 0.5, 1, 2, 5 and 10 times a base. The base is the spread when it is positive:
  // 0.5 gives 0.25 to 5. A zero or crossed spread takes a ten-thousandth of the mid instead, so
  // 2000 gives 0.2, and with no prices at all the base is 0.01. Results are rounded to four
  // significant digits, which turns 0.000061728 into 0.00006173 and removes the floating-point
  // error left by 60000.1 - 60000.
  const Case cases[] = {
      {100, 100.5, {0.25, 0.5, 1, 2.5, 5}, {"0.25", "0.50", "1.0", "2.5", "5.0"}},
      {100, 100, {0.005, 0.01, 0.02, 0.05, 0.1}, {"0.0050", "0.010", "0.020", "0.050", "0.10"}},
      {0, 0, {0.005, 0.01, 0.02, 0.05, 0.1}, {"0.0050", "0.010", "0.020", "0.050", "0.10"}},
      {100.00, 100.05, {0.025, 0.05, 0.1, 0.25, 0.5}, {"0.025", "0.050", "0.10", "0.25", "0.50"}},
      {60000, 60000.1, {0.05, 0.1, 0.2, 0.5, 1}, {"0.050", "0.10", "0.20", "0.50", "1.0"}},
      {2000.5, 1999.5, {0.1, 0.2, 0.4, 1, 2}, {"0.10", "0.20", "0.40", "1.0", "2.0"}},  // crossed
      {1, 1.000123456, {0.00006173, 0.0001235, 0.0002469, 0.0006173, 0.001235}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ask);
    const std::vector<double> got = dom_tick_candidates(c.bid, c.ask);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.want[i], c.want[i] * 1e-12);
      if (!c.pills.empty()) EXPECT_EQ(dom_tick_pill_text(got[i]), c.pills[i]);
    }
  }
  EXPECT_EQ(dom_tick_pill_text(12.25), "12");
  EXPECT_EQ(dom_tick_pill_text(0.0005), "0.000500");
  EXPECT_EQ(dom_tick_pill_text(0), "0");
}

TEST(DomFigures, CustomTicksAreSixDigitsUniqueAndSorted) {
  std::vector<double> ticks;
  EXPECT_TRUE(dom_add_custom_tick(ticks, 0.123456789));
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_NEAR(ticks[0], 0.123457, 1e-15);
  EXPECT_FALSE(dom_add_custom_tick(ticks, 0.123456789));
  // Ticks are rounded to six significant digits before they are compared, so 0.1234571 becomes
  // 0.123457 and counts as a duplicate.
  EXPECT_FALSE(dom_add_custom_tick(ticks, 0.1234571));
  EXPECT_FALSE(dom_add_custom_tick(ticks, 0));
  EXPECT_FALSE(dom_add_custom_tick(ticks, -1));
  EXPECT_FALSE(dom_add_custom_tick(ticks, std::nan("")));
  ticks = {1, 10};
  EXPECT_TRUE(dom_add_custom_tick(ticks, 5));
  EXPECT_EQ(ticks, (std::vector<double>{1, 5, 10}));
  ticks = {2.5};
  EXPECT_FALSE(dom_add_custom_tick(ticks, 2.500001));
  ticks = {};
  dom_add_custom_tick(ticks, 2);
  dom_add_custom_tick(ticks, 0.5);
  EXPECT_EQ(ticks, (std::vector<double>{0.5, 2}));
  // Removal matches at the same precision, so a value that differs in the seventh digit still
  // finds its tick.
  dom_remove_custom_tick(ticks, 0.5000004);
  EXPECT_EQ(ticks, (std::vector<double>{2}));
  dom_remove_custom_tick(ticks, 2);
  EXPECT_TRUE(ticks.empty());
}

TEST(DomFigures, LadderSizeAndColumnsFollowTheRegion) {
  EXPECT_EQ(dom_half_rows(200), 4u);
  EXPECT_EQ(dom_half_rows(600), 12u);
  EXPECT_EQ(dom_half_rows(0), 4u);
  EXPECT_FLOAT_EQ(dom_ladder_columns(100).total(), 334.0f);  // never narrower than 334
  const LadderColumns wide = dom_ladder_columns(668);
  EXPECT_FLOAT_EQ(wide.total(), 668.0f);
  EXPECT_FLOAT_EQ(wide.w[2], 172.0f);
}

TEST(DomFigures, WheelTurnsIntoWholeRowsWithinFourLadders) {
  std::int64_t offset = 0;
  float acc = 0;
  // A row takes 18 units of wheel travel: 40 gives two rows and leaves 4. The next -30 makes -26,
  // one row back with -8 left, so small turns add up instead of being lost.
  dom_scroll(offset, acc, 40, 4);
  EXPECT_EQ(offset, 2);
  EXPECT_FLOAT_EQ(acc, 4);
  dom_scroll(offset, acc, -30, 4);
  EXPECT_EQ(offset, 1);
  EXPECT_FLOAT_EQ(acc, -8);
  // With 4 rows per side the offset stops at 4 x 4 = 16 either way; the loops push far beyond it.
  for (int i = 0; i < 40; ++i) dom_scroll(offset, acc, 18, 4);
  EXPECT_EQ(offset, 16);
  for (int i = 0; i < 80; ++i) dom_scroll(offset, acc, -18, 4);
  EXPECT_EQ(offset, -16);
}

TEST(DomFigures, AHoldFiresOnceAfterHalfASecondAndRestartsOnAnotherRow) {
  PriceHoldState hold;
  // The first call with a press only starts the timer; the caller supplies the time in seconds.
  EXPECT_FALSE(dom_hold_step(hold, 100, true, 10.0));
  EXPECT_FALSE(dom_hold_step(hold, 100, true, 10.4));
  EXPECT_FALSE(dom_hold_step(hold, 100, false, 10.4));  // released at 0.4 s
  EXPECT_EQ(hold.phase, 2);
  EXPECT_FALSE(dom_hold_step(hold, 100, true, 11.0));
  EXPECT_TRUE(dom_hold_step(hold, 100, true, 11.5));
  EXPECT_FALSE(dom_hold_step(hold, 100, true, 13.0));  // once per press
  // Moving the held press to another row starts its timer there.
  EXPECT_FALSE(dom_hold_step(hold, 101, true, 13.1));
  EXPECT_EQ(hold.phase, 0);
  EXPECT_FALSE(dom_hold_step(hold, 101, true, 13.5));
  EXPECT_TRUE(dom_hold_step(hold, 101, true, 13.6));
}

TEST(DomFigures, TextsByMagnitude) {
  // The unit is picked before rounding: 999.999 is below 1000, so it prints as 1000.00 and not
  // 1.00K. 1.5 million stays in K as well.
  const std::pair<double, const char*> sizes[] = {
      {0.5, "0.5000"}, {12.3456, "12.35"}, {999.999, "1000.00"}, {1234.5, "1.23K"}, {1'500'000, "1500.00K"}};
  for (const auto& [v, want] : sizes) EXPECT_EQ(dom_size_text(v), want);
  EXPECT_EQ(dom_price_text(0.1234567), "0.123457");
  EXPECT_EQ(dom_price_text(12.5), "12.5000");
  EXPECT_EQ(dom_price_text(64980.5), "64980.50");
  EXPECT_EQ(dom_price_text(0.00012345), "0.000123");
  EXPECT_EQ(dom_price_text(std::nan("")), "nan");
  EXPECT_EQ(dom_position_text(1500), "+1.50K");
  EXPECT_EQ(dom_position_text(-0.25), "-0.2500");
  EXPECT_EQ(dom_position_text(0), "0");
}

alerts::AlertRecord dom_alert_on(alerts::AlertCondition c, bool active = true, bool triggered = false) {
  alerts::AlertRecord r;
  r.condition = std::move(c);
  r.active = active;
  r.triggered = triggered;
  return r;
}

TEST(DomFigures, AlertsCountPerRowOnTheLaddersSymbol) {
  std::vector<alerts::AlertRecord> list;
  // The keys are 65000.4, 64999.6 and 65000 before rounding, so three alerts of two kinds share
  // row 65000, whatever the symbol's spelling.
  list.push_back(dom_alert_on(alerts::PriceCross{"btcusdt", 650.004}));
  list.push_back(dom_alert_on(alerts::PriceCross{"BTC", 649.996}));
  list.push_back(dom_alert_on(alerts::DepthAtLevel{"BTCUSDT", 650}));
  list.push_back(dom_alert_on(alerts::IcebergRefresh{"BTCUSDT", 651}));
  list.push_back(dom_alert_on(alerts::DrawingTouch{"BTCUSDT", alerts::TouchHorizontal{652}}));
  // A trendline is left out even when flat, while a horizontal line counts at its price.
  list.push_back(dom_alert_on(alerts::DrawingTouch{"BTCUSDT", alerts::TouchTrendline{0, 653, 1, 653}}));
  list.push_back(dom_alert_on(alerts::PriceCross{"BTCUSDT", 654}, false));
  list.push_back(dom_alert_on(alerts::PriceCross{"BTCUSDT", 655}, true, true));
  list.push_back(dom_alert_on(alerts::PriceCross{"ETHUSDT", 650}));
  list.push_back(dom_alert_on(alerts::PriceCross{"BTCUSDT.PERP", 650}));  // the futures instrument
  // BTC, btcusdt and BINANCE:BTCUSDT name one instrument: each ladder counts the same alerts.
  for (const char* ladder : {"BTCUSDT", "BTC", "BINANCE:BTCUSDT"}) {
    const auto counts = dom_alert_counts(list, ladder, 0.01);
    EXPECT_EQ(counts.at(65000), 3u) << ladder;
    EXPECT_EQ(counts.at(65100), 1u) << ladder;
    EXPECT_EQ(counts.at(65200), 1u) << ladder;
    EXPECT_FALSE(counts.contains(65300)) << ladder;
    EXPECT_FALSE(counts.contains(65400)) << ladder;
    EXPECT_FALSE(counts.contains(65500)) << ladder;
  }
  // The futures ladder sees the PERP alert alone, not the three spot ones on the same row.
  EXPECT_EQ(dom_alert_counts(list, "BINANCE-FUTURES:BTCUSDT", 0.01).at(65000), 1u);
}

TEST(DomFigures, LevelAlertsCarryTheSideSizeAndThresholds) {
  // The row holds price, bid size and ask size. 64980 is below the best bid, so its bid size 40 is
  // used: half is 20. The wall threshold is the larger of twice the 300 passed in and the level's
  // size plus one, max(600, 41) = 600.
  const market::LadderRow bid_row{64980, 40, 0};
  const LevelAlertData bid = dom_level_alert_data(bid_row, 64990, 65000, 300, 10);
  EXPECT_EQ(bid.side, 0);
  EXPECT_DOUBLE_EQ(bid.half_level, 20);
  EXPECT_DOUBLE_EQ(bid.wall_threshold, 600);
  const LevelAlertData ask = dom_level_alert_data({65010, 5, 7}, 64990, 65000, 300, 10);
  EXPECT_EQ(ask.side, 1);
  EXPECT_DOUBLE_EQ(ask.level_size, 7);
  // Inside the spread: the bid side with the bid size.
  const LevelAlertData inside = dom_level_alert_data({64995, 3, 9}, 64990, 65000, 300, 5);
  EXPECT_EQ(inside.side, 0);
  EXPECT_DOUBLE_EQ(inside.level_size, 3);
  const LevelAlertData empty = dom_level_alert_data({64980, 0, 0}, 64990, 65000, 0.25, 10);
  EXPECT_DOUBLE_EQ(empty.half_level, 0);
  // Twice 0.25 is 0.5, so the empty level's 0 + 1 wins.
  EXPECT_DOUBLE_EQ(empty.wall_threshold, 1);
  // NaN must not win the comparison, which leaves 40 + 1.
  EXPECT_DOUBLE_EQ(dom_level_alert_data(bid_row, 64990, 65000, std::nan(""), 10).wall_threshold, 41);
}

TEST(DomFigures, LadderAlertsBecomeRecordsWithNamesAndDirections) {
  // The braces hold the kind (0 price, 1 falling depth, 2 wall), the side, the price and the size.
  // For a price alert the last price decides the direction: 105 lies above 100, so the cross is
  // upwards; with no last price either direction counts.
  const auto touch_up = dom_ladder_alert({0, 0, 105, 0}, "BTCUSDT", 100.0);
  EXPECT_EQ(touch_up.name, "BTCUSDT @ 105.00");
  const auto* pc = std::get_if<alerts::PriceCross>(&touch_up.condition.value);
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->direction, alerts::CrossDirection::Above);
  EXPECT_EQ(std::get<alerts::PriceCross>(dom_ladder_alert({0, 0, 95, 0}, "BTCUSDT", 100.0).condition.value).direction,
            alerts::CrossDirection::Below);
  EXPECT_EQ(
      std::get<alerts::PriceCross>(dom_ladder_alert({0, 0, 95, 0}, "BTCUSDT", std::nullopt).condition.value).direction,
      alerts::CrossDirection::Either);

  const auto depth = dom_ladder_alert({1, 0, 64980, 20}, "BTCUSDT", 100.0);
  EXPECT_EQ(depth.name, "BTCUSDT bid \xE2\x86\x93 20 @ 64980.00");
  const auto& d = std::get<alerts::DepthAtLevel>(depth.condition.value);
  EXPECT_EQ(d.side, alerts::BookSide::Bid);
  EXPECT_EQ(d.direction, alerts::CrossDirection::Below);
  EXPECT_DOUBLE_EQ(d.min_depth, 20);
  EXPECT_EQ(d.tolerance_ticks, 1u);
  const auto wall = dom_ladder_alert({2, 1, 64980, 600}, "BTCUSDT", 100.0);
  EXPECT_EQ(wall.name,
            "BTCUSDT ask wall \xE2\x89\xA5"
            "600 @ 64980.00");
  EXPECT_EQ(std::get<alerts::DepthAtLevel>(wall.condition.value).direction, alerts::CrossDirection::Above);
  EXPECT_TRUE(wall.active && !wall.triggered && wall.notify_in_app && wall.notify_sound && !wall.notify_popup_os);
  EXPECT_NE(depth.id, wall.id);
  EXPECT_FALSE(wall.id.is_nil());
}

trading::SimOrder dom_order_of(std::string symbol, trading::Side side, trading::OrderType type,
                               std::optional<double> price, std::optional<double> stop, trading::OrderStatus status,
                               double qty, double filled = 0) {
  trading::SimOrder o;
  o.id = kit::Uuid::v4();
  o.symbol = std::move(symbol);
  o.side = side;
  o.order_type = type;
  o.price = price;
  o.stop_price = stop;
  o.status = status;
  o.quantity = qty;
  o.filled_qty = filled;
  return o;
}

TEST(DomFigures, OwnOrdersSitAtTheirRowKeyAndCancelTogether) {
  using trading::OrderStatus;
  using trading::OrderType;
  using trading::Side;
  trading::SimAccount a;
  // Only the unfilled part counts: 2 - 0.5 = 1.5. The price 100.004 rounds to key 10000, as does
  // the sell stop at 99.996, which sits at its stop price.
  a.orders.push_back(dom_order_of("BTCUSDT", Side::Buy, OrderType::Limit, 100.004, {}, OrderStatus::Open, 2, 0.5));
  a.orders.push_back(dom_order_of("BTCUSDT", Side::Sell, OrderType::Stop, {}, 99.996, OrderStatus::Pending, 1));
  // Filled orders, market orders without a price and other symbols' orders have no place on this
  // ladder.
  a.orders.push_back(dom_order_of("BTCUSDT", Side::Buy, OrderType::Limit, 100.0, {}, OrderStatus::Filled, 5));
  a.orders.push_back(dom_order_of("BTCUSDT", Side::Buy, OrderType::Market, {}, {}, OrderStatus::Pending, 5));
  a.orders.push_back(dom_order_of("ETHUSDT", Side::Buy, OrderType::Limit, 100.0, {}, OrderStatus::Open, 5));
  a.orders.push_back(
      dom_order_of("BTCUSDT", Side::Sell, OrderType::Limit, 101.0, {}, OrderStatus::PartiallyFilled, 3, 1));
  const auto own = dom_own_orders(a, "BTCUSDT", 0.01);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_DOUBLE_EQ(own.at(10000).buy, 1.5);
  EXPECT_DOUBLE_EQ(own.at(10000).sell, 1);
  EXPECT_DOUBLE_EQ(own.at(10100).sell, 2);
  const auto ids = dom_orders_at_price(a, "BTCUSDT", 100.0, 0.01);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], a.orders[0].id);
  EXPECT_EQ(ids[1], a.orders[1].id);
}

TEST(DomFigures, NetPositionSignsShorts) {
  trading::SimAccount a;
  auto pos = [](std::string s, trading::Side side, double q) {
    trading::SimPosition p;
    p.symbol = std::move(s);
    p.side = side;
    p.quantity = q;
    return p;
  };
  // Long and short of one symbol offset each other, 2 - 2 = 0; the 7 of ETHUSDT stays out.
  a.positions = {pos("BTCUSDT", trading::Side::Buy, 2), pos("BTCUSDT", trading::Side::Sell, 2),
                 pos("ETHUSDT", trading::Side::Buy, 7)};
  EXPECT_DOUBLE_EQ(dom_net_position(a, "BTCUSDT"), 0);
  a.positions.push_back(pos("BTCUSDT", trading::Side::Sell, 0.25));
  EXPECT_DOUBLE_EQ(dom_net_position(a, "BTCUSDT"), -0.25);
}

TEST(DomFigures, StoredStateRaisesTickAndRowsOnApply) {
  DomPanelState st;
  EXPECT_DOUBLE_EQ(st.stored.tick_size, 0.1);
  EXPECT_EQ(st.stored.bar_alpha, 110);
  // Tick sizes below 1e-9, and NaN, are raised to 1e-9 because row keys divide by the tick; 2e-9
  // is kept.
  const std::pair<double, double> ticks[] = {{0, 1e-9}, {-3, 1e-9}, {std::nan(""), 1e-9}, {2e-9, 2e-9}};
  for (const auto& [stored, want] : ticks) {
    PersistedDomState p = DomPanelState::dom_defaults();
    p.tick_size = stored;
    apply_persisted_dom_state(st, p);
    EXPECT_DOUBLE_EQ(st.stored.tick_size, want);
  }
  PersistedDomState p = DomPanelState::dom_defaults();
  p.rows_per_side = 0;
  p.bid_bar_override = state::Rgba8{0, 200, 120, 255};
  st.settings_open = true;
  apply_persisted_dom_state(st, p);
  EXPECT_EQ(st.stored.rows_per_side, 4u);
  EXPECT_TRUE(st.settings_open);  // live-only fields stay
  p.rows_per_side = 5;
  apply_persisted_dom_state(st, p);
  EXPECT_EQ(st.stored.rows_per_side, 5u);
  EXPECT_EQ(dom_state_to_persisted(st).bid_bar_override, (state::Rgba8{0, 200, 120, 255}));
  EXPECT_EQ(dom_colors(st.stored).bid_bar, kit::rgba(0, 200, 120));
}

TEST(DomFigures, ABookSilentTooLongOrFlaggedIsStale) {
  BookPulse pulse;
  // The first call records the book's fingerprint and the time 100.0; silence is measured from
  // there, and reaching the limit exactly already counts as stale.
  EXPECT_FALSE(book_pulse_stale(pulse, 1, 100.0, false));
  EXPECT_FALSE(book_pulse_stale(pulse, 1, 100.0 + kBookSilenceSeconds - 0.1, false));
  EXPECT_TRUE(book_pulse_stale(pulse, 1, 100.0 + kBookSilenceSeconds, false));
  EXPECT_FALSE(book_pulse_stale(pulse, 2, 200.0, false));  // an update makes it live again
  // No time has passed since the change, so the flag alone makes it stale.
  EXPECT_TRUE(book_pulse_stale(pulse, 2, 200.0, true));    // the relay's flag
  market::OrderBook a, b;
  market::order_book_apply_level(a, 0, 100, 1);
  market::order_book_apply_level(b, 0, 100, 2);
  // Only one level's size differs, so a pure size change also counts as an update.
  EXPECT_NE(book_fingerprint(a), book_fingerprint(b));
}

}  // namespace
}  // namespace korvane::windows
