// The order book window's figures as tables: grouping, suggestions and labels, compact sizes,
// the depth scale, the depth chart's read-out, the strip's orders and the settings card.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "korvane-app/windows/order_book/depth_notices.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-core/feed/instrument_catalog.h"

namespace korvane::windows {
namespace {

using market::BookLevel;
using market::OrderBook;

OrderBook book_of(std::vector<BookLevel> bids, std::vector<BookLevel> asks) {
  OrderBook b;
  market::order_book_replace(b, bids, asks, 1);
  return b;
}

double total(std::span<const BookLevel> levels) {
  double t = 0;
  for (const auto& l : levels) t += l.size;
  return t;
}

TEST(OrderBookGrouping, BidsRoundDownAsksUpAndNoLevelIsLost) {
  struct Case {
    double step;
    std::vector<BookLevel> bids, asks;
    std::vector<BookLevel> want_bids, want_asks;
  };
  const std::vector<Case> cases = {
      // Whole-number step: 99.5 -> 99 (bid), 100.5 -> 101 (ask).
      {1.0,
       {{99.5, 1}, {99.2, 2}, {98.0, 3}},
       {{100.5, 4}, {100.9, 5}, {102.0, 6}},
       {{99, 3}, {98, 3}},
       {{101, 9}, {102, 6}}},
      // A tenth: prices on the grid stay on it (0.3 / 0.1 is not an exact 3).
      {0.1,
       {{0.3, 1}, {0.25, 2}, {0.2, 3}},
       {{0.35, 1}, {0.4, 2}, {0.7, 3}},
       {{0.3, 1}, {0.2, 5}},
       {{0.4, 3}, {0.7, 3}}},
      // A coarse step over a BTC-like book.
      {10.0,
       {{65000.0, 1}, {64999.9, 2}, {64990.1, 3}, {64985.0, 4}},
       {{65000.1, 5}, {65009.9, 6}, {65010.0, 7}},
       {{65000, 1}, {64990, 5}, {64980, 4}},
       {{65010, 18}}},
      // A tiny tick.
      {0.0001, {{0.12345, 2}, {0.12341, 1}}, {{0.12346, 1}, {0.12351, 1}}, {{0.1234, 3}}, {{0.1235, 1}, {0.1236, 1}}},
  };
  for (const Case& c : cases) {
    const OrderBook b = book_of(c.bids, c.asks);
    const market::BookView v = market::order_book_grouped_levels(b, c.step, 100);
    ASSERT_EQ(v.bids.size(), c.want_bids.size()) << c.step;
    ASSERT_EQ(v.asks.size(), c.want_asks.size()) << c.step;
    for (std::size_t i = 0; i < v.bids.size(); ++i) {
      EXPECT_NEAR(v.bids[i].price, c.want_bids[i].price, c.step * 1e-6) << c.step << " bid " << i;
      EXPECT_DOUBLE_EQ(v.bids[i].size, c.want_bids[i].size) << c.step << " bid " << i;
    }
    for (std::size_t i = 0; i < v.asks.size(); ++i) {
      EXPECT_NEAR(v.asks[i].price, c.want_asks[i].price, c.step * 1e-6) << c.step << " ask " << i;
      EXPECT_DOUBLE_EQ(v.asks[i].size, c.want_asks[i].size) << c.step << " ask " << i;
    }
    EXPECT_DOUBLE_EQ(total(v.bids), total(c.bids)) << c.step;
    EXPECT_DOUBLE_EQ(total(v.asks), total(c.asks)) << c.step;
    EXPECT_DOUBLE_EQ(v.bid_cumulative.back(), total(c.bids));
    // A grouped ask never shows (or trades at) a price below the best ask, a bid never above
    // the best bid: a click on a group cannot cross the book.
    EXPECT_GE(v.asks.front().price + c.step * 1e-9, *v.best_ask) << c.step;
    EXPECT_LE(v.bids.front().price - c.step * 1e-9, *v.best_bid) << c.step;
  }
}

TEST(OrderBookGrouping, SuggestionsFollowTheSpreadOrTheMidAndTheStep) {
  struct Case {
    std::vector<BookLevel> bids, asks;
    std::vector<double> want;
    std::optional<double> step;
  };
  const std::vector<Case> cases = {
      {{{64999.95, 1}}, {{65000.05, 1}}, {0.01, 0.05, 0.1, 0.5, 1}},               // spread 0.1
      {{{0.47, 1}}, {{0.53, 1}}, {0.000005, 0.000025, 0.00005, 0.00025, 0.0005}},  // spread >= 10 % of mid
      {{{100, 1}}, {}, {0.001, 0.005, 0.01, 0.05, 0.1}},                           // one side: 0.01
      {{{150.00, 1}}, {{150.01, 1}}, {0.01, 0.05, 0.1}, 0.01},                     // none finer than the step
  };
  for (const Case& c : cases) {
    const market::BookView v = market::order_book_top_levels(book_of(c.bids, c.asks), 5);
    const std::vector<double> got = suggested_group_sizes(v, c.step);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], c.want[i] * 1e-9) << i;
  }
  const std::pair<double, const char*> labels[] = {{0, "0"},      {0.01, "0.010"},    {0.05, "0.050"},
                                                   {0.1, "0.10"}, {0.5, "0.50"},      {1, "1.0"},
                                                   {25, "25"},    {0.0025, "0.0025"}, {0.000005, "0.000005"}};
  for (const auto& [v, text] : labels) EXPECT_EQ(group_size_label(v), text) << v;
  EXPECT_TRUE(group_size_selected(0.5, 0.5));
  EXPECT_FALSE(group_size_selected(0, 0.5));
  EXPECT_TRUE(group_size_selected(0.5000001, 0.5));  // within one millionth
  EXPECT_FALSE(group_size_selected(0.500001, 0.5));
}

TEST(OrderBookGrouping, CustomSizesAddRoundedAndRemoveWithinTolerance) {
  std::vector<double> sizes;
  EXPECT_TRUE(add_custom_group_size(sizes, 0.1234567));
  EXPECT_DOUBLE_EQ(sizes[0], 0.123457);
  sizes = {2.5};
  EXPECT_FALSE(add_custom_group_size(sizes, 2.500001));
  EXPECT_FALSE(add_custom_group_size(sizes, 0));
  EXPECT_FALSE(add_custom_group_size(sizes, -1));
  sizes = {1, 10};
  EXPECT_TRUE(add_custom_group_size(sizes, 5));
  EXPECT_EQ(sizes, (std::vector<double>{1, 5, 10}));
  remove_custom_group_size(sizes, 5.000001);
  EXPECT_EQ(sizes, (std::vector<double>{1, 10}));
  remove_custom_group_size(sizes, 7);
  EXPECT_EQ(sizes, (std::vector<double>{1, 10}));
}

TEST(OrderBookGrouping, ASolBookOffersTheGroupsOfTheStepInForce) {
  const market::BookView v = market::order_book_top_levels(book_of({{150.00, 1}}, {{150.01, 1}}), 5);
  const auto sizes = [&] { return suggested_group_sizes(v, feed::instrument_price_step("BINANCE:SOLUSDT")); };
  // The built-in step of a tenth of a cent, then the venue's list says a cent.
  EXPECT_EQ(sizes().size(), 5u);
  const market::VenueSymbol sol{"SOLUSDT", "SOL", "USDT", false, 0.01};
  feed::note_instrument_tick_sizes(feed::CatalogVenue::Binance, std::span(&sol, 1));
  const std::vector<double> listed = sizes();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_NEAR(listed.front(), 0.01, 1e-12);
}

TEST(OrderBookFigures, NoTwoRowsReadTheSamePrice) {
  // A SOL book a tenth of its step apart, as a feed may send it, then grouped coarser and finer
  // than the panel's two decimals; and a round book that keeps the setting.
  std::vector<BookLevel> bids, asks;
  for (int i = 0; i < 16; ++i) {
    bids.push_back({100.0 - 0.001 * i, 1});
    asks.push_back({100.001 + 0.001 * i, 1});
  }
  const OrderBook sol = book_of(bids, asks);
  struct Case {
    double group;
    std::optional<double> step;
    int setting;
    int want;
  } cases[] = {{0, 0.01, 2, 3}, {0, std::nullopt, 2, 3}, {0.005, 0.01, 2, 3}, {0.05, 0.01, 2, 2}, {0, 0.01, 5, 5}};
  for (const Case& c : cases) {
    const market::BookView view = market::order_book_grouped_levels(sol, c.group, 16);
    const int d = book_price_decimals(view, c.group, c.step, c.setting);
    EXPECT_EQ(d, c.want) << c.group;
    std::set<std::string> texts;
    for (const market::BookViewLevels* side : {&view.bids, &view.asks})
      for (const BookLevel& l : *side) EXPECT_TRUE(texts.insert(fmt::format("{:.{}f}", l.price, d)).second) << l.price;
  }
  // Whole-cent levels of a coin whose step is a tenth of a cent still print that step's decimals.
  const OrderBook round = book_of({{0.5, 1}, {0.4, 1}}, {{0.6, 1}});
  EXPECT_EQ(book_price_decimals(market::order_book_grouped_levels(round, 0, 16), 0, 0.0001, 2), 4);
}

TEST(OrderBookFigures, CompactSizesAndRetryMinutes) {
  const std::pair<double, const char*> sizes[] = {{2'500'000, "2.50M"}, {1000, "1.00K"},  {999.9999, "1000.000"},
                                                  {12.3456, "12.346"},  {0.5, "0.50000"}, {-3, "-3.00000"}};
  for (const auto& [v, text] : sizes) EXPECT_EQ(format_compact_size(v), text) << v;
  const std::int64_t now = 1'700'000'000'000;
  EXPECT_EQ(retry_minutes(now + 90'000, now), 2);
  EXPECT_EQ(retry_minutes(now + 59'000, now), 1);
  EXPECT_EQ(retry_minutes(now + 1, now), 1);
  EXPECT_EQ(retry_minutes(now, now), std::nullopt);
  EXPECT_EQ(retry_minutes(0, now), std::nullopt);
  EXPECT_EQ(depth_retry_text(now + 150'000, now, "Retrying in", "Retrying shortly"), "Retrying in 3m");
  EXPECT_EQ(depth_retry_text(now - 1, now, "Retrying in", "Retrying shortly"), "Retrying shortly");
}

TEST(OrderBookFigures, DepthScaleDecaysByTimeNotByFrames) {
  EXPECT_EQ(next_depth_scale(10, 50, 0.016), 50);  // jumps up at once
  // One second at 60 or at 240 frames a second lands on the same scale.
  double a = 100, b = 100;
  for (int i = 0; i < 60; ++i) a = next_depth_scale(a, 10, 1.0 / 60);
  for (int i = 0; i < 240; ++i) b = next_depth_scale(b, 10, 1.0 / 240);
  EXPECT_NEAR(a, b, 1e-6);
  EXPECT_NEAR(next_depth_scale(100, 10, 1.0 / 60), 10 + 90 * 0.88, 1e-9);
  EXPECT_GT(a, 10);  // recovers over several frames, not at once
  EXPECT_FLOAT_EQ(level_intensity(0, 100, 0.14f), 0.06f);
  EXPECT_FLOAT_EQ(level_intensity(100, 100, 0.3f), 0.3f);
  EXPECT_FLOAT_EQ(level_intensity(500, 100, 0.3f), 0.3f);
}

TEST(OrderBookDepthChart, CumulativeCurvesAxisAndReadOut) {
  const OrderBook b = book_of({{99, 1}, {98, 2}, {96, 2}}, {{101, 4}, {102, 1}, {103, 4}});
  const market::BookView v = market::order_book_top_levels(b, 10);
  EXPECT_EQ(v.bid_cumulative, (std::vector<double>{1, 3, 5}));
  EXPECT_EQ(v.ask_cumulative, (std::vector<double>{4, 5, 9}));
  const DepthAxis a = depth_axis(v);
  EXPECT_DOUBLE_EQ(a.mid, 100);
  EXPECT_DOUBLE_EQ(a.half, 4 * 1.03);  // the farthest listed level is the bid at 96
  EXPECT_DOUBLE_EQ(a.top, 9);
  struct Probe {
    double p, size;
    bool bid;
  };
  const Probe probes[] = {{99.5, 0, true}, {99, 1, true},     {97, 3, true},   {95, 5, true},
                          {100, 0, false}, {101.5, 4, false}, {103, 9, false}, {104, 9, false}};
  for (const Probe& pr : probes) {
    const DepthReading r = depth_reading(v, a.mid, pr.p);
    EXPECT_DOUBLE_EQ(r.size, pr.size) << pr.p;
    EXPECT_EQ(r.bid, pr.bid) << pr.p;
  }
  EXPECT_EQ(depth_wall_index(v.asks), 2u);  // equal largest sizes: the deeper one
  EXPECT_EQ(depth_wall_index({}), std::nullopt);
  EXPECT_FALSE(depth_axis(market::order_book_top_levels(book_of({{1, 1}}, {}), 5)).drawable());
}

// The statistics row and the depth chart print their fixed decimals, and more where the
// instrument's step needs them: an XRP book at 0.6004 reads 0.6004 there as in its rows.
TEST(OrderBookFigures, HeaderAndDepthChartPricesFollowTheStep) {
  const OrderBook b = book_of({{0.6004, 1}, {0.6001, 2}}, {{0.6005, 4}, {0.6009, 1}});
  const market::BookView v = market::order_book_top_levels(b, 10);
  const feed::Ticker24h t{"XRPUSDT", 0.6004, 1.25, 0.6123, 0.5871, 1e6};
  struct Case {
    const char* symbol;
    std::optional<double> step;
    const char *last, *high, *low, *mid, *low_bid, *high_ask, *hover;
  } cases[] = {
      {"XRPUSDT", feed::instrument_price_step("XRPUSDT"), "0.6004", "0.6123", "0.5871", "0.6005", "0.6001", "0.6009",
       "0.6003  \xC2\xB7  3.000"},
      {"no step known", std::nullopt, "0.60", "0.61", "0.59", "0.600", "0.60", "0.60", "0.60  \xC2\xB7  3.000"},
  };
  for (const Case& c : cases) {
    const TickerPriceTexts s = ticker_price_texts(t, c.step);
    EXPECT_EQ(s.last, c.last) << c.symbol;
    EXPECT_EQ(s.high, c.high) << c.symbol;
    EXPECT_EQ(s.low, c.low) << c.symbol;
    const DepthChartPrices d = depth_chart_prices(v, depth_axis(v), c.step);
    EXPECT_EQ(d.mid, c.mid) << c.symbol;
    EXPECT_EQ(d.low_bid, c.low_bid) << c.symbol;
    EXPECT_EQ(d.high_ask, c.high_ask) << c.symbol;
    EXPECT_EQ(depth_hover_text(0.6003, 3, c.step), c.hover) << c.symbol;
  }
  // A large price keeps the two decimals its step asks no more than.
  const feed::Ticker24h btc{"BTCUSDT", 64999.5, -0.5, 65100, 64000, 12};
  EXPECT_EQ(ticker_price_texts(btc, 0.01).last, "64999.50");
}

TEST(OrderBookStrip, OrdersFromTheFormAndReferencePrices) {
  using trading::OrderType;
  using trading::Side;
  trading::OrderFormFields f = order_strip_defaults();
  f.order_type = OrderType::Limit;
  // Empty price: Buy takes the best ask, else the best bid; nothing without a book.
  auto o = strip_order(f, Side::Buy, "BTCUSDT", 99.0, std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->price, 99.0);
  EXPECT_EQ(strip_order(f, Side::Sell, "BTCUSDT", 99.0, 101.0)->price, 99.0);
  EXPECT_FALSE(strip_order(f, Side::Buy, "BTCUSDT", std::nullopt, std::nullopt));
  f.order_type = OrderType::Stop;
  f.stop_text = "abc";
  EXPECT_FALSE(strip_order(f, Side::Buy, "BTCUSDT", 99.0, 101.0));
  f.order_type = OrderType::TrailingStop;
  f.trail_percent = 1.5;
  o = strip_order(f, Side::Sell, "BTCUSDT", std::nullopt, std::nullopt);
  ASSERT_TRUE(o);
  EXPECT_DOUBLE_EQ(*o->trail_fraction, 0.015);
  EXPECT_FALSE(o->price);
  EXPECT_EQ(strip_reserve(OrderType::Market, 400), 90.0f);
  EXPECT_EQ(strip_reserve(OrderType::StopLimit, 400), 118.0f);
  EXPECT_EQ(strip_reserve(OrderType::StopLimit, 300), 146.0f);
  EXPECT_EQ(preset_label(1), "1");
  EXPECT_EQ(preset_label(0.25), "0.25");
}

TEST(OrderBookSettingsCard, GeometryByScreenSize) {
  struct Case {
    float w, h;
    bool narrow;
    float cw, ch;
  };
  const Case cases[] = {{599, 500, true, 591, 492},
                        {600, 500, false, 536, 436},
                        {1920, 1080, false, 680, 520},
                        {300, 200, true, 320, 240}};
  for (const Case& c : cases) {
    const SettingsCard k = settings_card(c.w, c.h);
    EXPECT_EQ(k.narrow, c.narrow) << c.w;
    EXPECT_EQ(k.w, c.cw) << c.w;
    EXPECT_EQ(k.h, c.ch) << c.w;
    EXPECT_EQ(k.x, std::round(c.w / 2 - c.cw / 2)) << c.w;
  }
}

}  // namespace
}  // namespace korvane::windows
