// The tape's figures: tiers, the filter and row collection, the flash per symbol and venue,
// row tints, side codes and the number and time texts.
#include <gtest/gtest.h>

#include <cmath>

#include "korvane-app/windows/tape/tape_figures.h"

namespace korvane::windows {
namespace {

feed::TapeTrade tape_trade_of(std::uint64_t id, float size, bool buy, std::optional<market::Venue> venue = std::nullopt,
                              float price = 100) {
  feed::TapeTrade t;
  t.trade_id = id;
  t.size = size;
  t.is_buy = buy;
  t.venue = venue;
  t.price = price;
  return t;
}

TEST(TapeFigures, TiersAtTheirThresholds) {
  const std::pair<float, TradeTier> cases[] = {
      {5.0f, TradeTier::Whale},           {4.99f, TradeTier::Large}, {1.0f, TradeTier::Large},
      {0.99f, TradeTier::Normal},         {0.1f, TradeTier::Normal}, {0.09f, TradeTier::Small},
      {std::nanf(""), TradeTier::Normal},
  };
  for (const auto& [size, tier] : cases) EXPECT_EQ(tape_tier(size, 1.0f, 5.0f, 0.1f), tier) << size;
}

TEST(TapeFigures, SideCodesConvertToOrderSidesInOnePlace) {
  EXPECT_EQ(tape_side_code(tape_trade_of(1, 1, true)), 1);
  EXPECT_EQ(tape_side_code(tape_trade_of(1, 1, false)), 0);
  EXPECT_EQ(tape_order_side(1), trading::Side::Buy);
  EXPECT_EQ(tape_order_side(0), trading::Side::Sell);
  EXPECT_EQ(tape_order_side(2), trading::Side::Buy);  // no side: drawn as a buy
}

TEST(TapeFigures, CollectFiltersAndLimitsAcceptedRows) {
  feed::TradeTape tape = feed::trade_tape_new();
  // Pushed oldest first: the tape holds them newest first.
  for (const feed::TapeTrade& t :
       {tape_trade_of(1, 0.05f, true), tape_trade_of(2, 2, false), tape_trade_of(3, 0.5f, true),
        tape_trade_of(4, 6, false), tape_trade_of(5, 0.2f, true)})
    feed::trade_tape_push(tape, t);
  const PersistedTapeSettings s = TapeSettings::tape_defaults();
  auto ids = [&](const TapeFilter& f, std::uint64_t max_rows) {
    std::vector<std::uint64_t> out;
    for (const feed::TapeTrade& t : tape_collect(tape, max_rows, f, s).rows) out.push_back(t.trade_id);
    return out;
  };
  EXPECT_EQ(ids({}, 200), (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(ids({.only_buys = true}, 200), (std::vector<std::uint64_t>{5, 3, 1}));
  EXPECT_EQ(ids({.only_sells = true}, 200), (std::vector<std::uint64_t>{4, 2}));
  EXPECT_EQ(ids({.min_size = 1}, 200), (std::vector<std::uint64_t>{4, 2}));
  EXPECT_EQ(ids({.hide_small = true}, 200), (std::vector<std::uint64_t>{5, 4, 3, 2}));
  EXPECT_EQ(ids({.only_buys = true}, 2), (std::vector<std::uint64_t>{5, 3}));  // the limit counts accepted rows
  const TapeRows none = tape_collect(tape, 0, {}, s);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FLOAT_EQ(none.buy_volume, 0.75f);
  EXPECT_FLOAT_EQ(none.sell_volume, 8.0f);
  EXPECT_FLOAT_EQ(none.large, 1.0f);
}

// Each venue numbers its own trades: a venue with small ids still flashes next to one with large
// ids, and an id not above what that venue showed never flashes.
TEST(TapeFigures, FlashIsKeptPerSymbolAndVenue) {
  TapeFlash flash;
  std::vector<feed::TapeTrade> rows = {tape_trade_of(900, 1, true, market::Venue::Binance),
                                       tape_trade_of(5, 1, true, market::Venue::Bybit)};
  EXPECT_TRUE(tape_flash_update(flash, "BTC", rows, 10.0));
  EXPECT_TRUE(tape_flash_until(flash, rows[0]));
  rows = {tape_trade_of(6, 1, true, market::Venue::Bybit), tape_trade_of(900, 1, true, market::Venue::Binance),
          tape_trade_of(5, 1, true, market::Venue::Bybit)};
  tape_flash_update(flash, "BTC", rows, 11.0);  // the first flashes are over by now
  EXPECT_TRUE(tape_flash_until(flash, rows[0]));
  EXPECT_FALSE(tape_flash_until(flash, rows[1]));
  EXPECT_FALSE(tape_flash_until(flash, rows[2]));
  const auto byte = [](market::Venue v) { return static_cast<std::uint8_t>(v); };
  EXPECT_EQ(flash.last_seen, (std::map<std::uint8_t, std::uint64_t>{{byte(market::Venue::Binance), 900},
                                                                    {byte(market::Venue::Bybit), 6}}));
  // A trade without a venue, new ids below and above a new venue's row, and a repeated row.
  rows = {tape_trade_of(7, 1, true, market::Venue::Bybit), tape_trade_of(2, 1, true, std::nullopt),
          tape_trade_of(7, 1, true, market::Venue::Bybit), tape_trade_of(6, 1, true, market::Venue::Bybit)};
  tape_flash_update(flash, "BTC", rows, 11.1);
  EXPECT_TRUE(tape_flash_until(flash, rows[0]));
  EXPECT_TRUE(tape_flash_until(flash, rows[1]));
  EXPECT_TRUE(tape_flash_until(flash, rows[3])) << "id 6 of Bybit still flashes from the last frame";
  EXPECT_EQ(flash.last_seen.at(market::kVenueNone), 2u);
  EXPECT_EQ(flash.last_seen.at(byte(market::Venue::Bybit)), 7u);
  EXPECT_EQ(flash.ends.size(), 4u) << "one end for each new row, the repeated one too";
  EXPECT_FALSE(tape_flash_update(flash, "BTC", {}, 12.0));
  // Another symbol starts afresh.
  rows = {tape_trade_of(3, 1, true, market::Venue::Bybit)};
  EXPECT_TRUE(tape_flash_update(flash, "ETH", rows, 12.0));
  EXPECT_TRUE(tape_flash_until(flash, rows[0]));
}

// Flashes end by their own end time, also when the GUI clock steps back (a panel moved to
// another window's context): a later, shorter flash ends first and the earlier one runs on.
TEST(TapeFigures, FlashesEndInTimeOrderThoughTheClockStepsBack) {
  TapeFlash flash;
  const std::vector<feed::TapeTrade> first = {tape_trade_of(1, 1, true, market::Venue::Binance)};
  const std::vector<feed::TapeTrade> second = {tape_trade_of(2, 1, true, market::Venue::Binance)};
  tape_flash_update(flash, "BTC", first, 10.0);
  tape_flash_update(flash, "BTC", second, 5.0);
  EXPECT_TRUE(tape_flash_update(flash, "BTC", {}, 5.5));
  EXPECT_TRUE(tape_flash_until(flash, first[0]));
  EXPECT_FALSE(tape_flash_until(flash, second[0]));
  EXPECT_FALSE(tape_flash_update(flash, "BTC", {}, 10.5));
  EXPECT_TRUE(flash.until.empty());
}

TEST(TapeFigures, RowTintsAddTheFadingFlashToTheTier) {
  const PersistedTapeSettings s = TapeSettings::tape_defaults();
  const double now = 10.0, until = now + 0.175;  // first listed 0.175 s ago: a quarter of the peak
  EXPECT_EQ(tape_flash_alpha(until, now, TradeTier::Normal), 17);
  EXPECT_EQ(tape_row_alpha(TradeTier::Normal, s, tape_flash_alpha(until, now, TradeTier::Normal)), 17);
  EXPECT_EQ(tape_row_alpha(TradeTier::Whale, s, tape_flash_alpha(until, now, TradeTier::Whale)), 55 + 27);
  EXPECT_EQ(tape_row_alpha(TradeTier::Normal, s, 0), 0);
  EXPECT_EQ(tape_row_alpha(TradeTier::Large, s, 0), 28);
  PersistedTapeSettings loud = s;
  loud.whale_row_alpha = 200;
  EXPECT_EQ(tape_row_alpha(TradeTier::Whale, loud, tape_flash_alpha(now + 0.35, now, TradeTier::Whale)), 255);
  EXPECT_EQ(tape_flash_alpha(std::nullopt, now, TradeTier::Whale), 0);
  EXPECT_EQ(tape_flash_alpha(now - 1, now, TradeTier::Whale), 0);
}

TEST(TapeFigures, NumberAndTimeTexts) {
  const std::pair<float, const char*> compact[] = {{999.999f, "1000.00"}, {9.9996f, "10.000"}, {-1500, "-1.50K"},
                                                   {1'000'000, "1.00M"},  {0, "0.000"},        {2500, "2.50K"}};
  for (const auto& [v, want] : compact) EXPECT_EQ(format_compact_number(v), want);
  EXPECT_EQ(tape_price_text(999.5f), "999.5000");
  EXPECT_EQ(tape_price_text(1000), "1000.00");
  EXPECT_EQ(tape_price_text(0.5f), "0.500000");
  EXPECT_EQ(tape_size_text(1.5f), "1.5000");
  EXPECT_EQ(tape_usd_text(65000, 20), "$1.3M");
  EXPECT_EQ(tape_usd_text(2, 3), "$6");
  EXPECT_EQ(tape_usd_text(50, 100), "$5.0K");
  const std::int64_t t = ((13 * 60 + 5) * 60 + 7) * 1000 + 891 + 20000 * 86'400'000LL;
  EXPECT_EQ(tape_time_text(t), "13:05:07.8");
  EXPECT_EQ(tape_time_text(-100), "23:59:59.9");
  EXPECT_EQ(tape_venue_badge(market::Venue::Okx)->text, "OKX");
  EXPECT_TRUE(tape_venue_badge(market::Venue::Other)->theme_text3);
  EXPECT_FALSE(tape_venue_badge(std::nullopt));
}

}  // namespace
}  // namespace korvane::windows
