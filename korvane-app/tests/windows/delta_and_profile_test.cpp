// Order-flow delta buckets and values, the volume profile of the panel's candles, and both
// panels drawn over their own symbol (asking for it when it is not live yet).
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/panels/market_view.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/order_flow_delta/delta_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-app/windows/volume_profile/volume_profile_panel.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Feeds hand-made trade tapes and candles to the bucket and profile functions, then draws both
// panels headless on a stub market. tape_of pushes trades in the given order, so the last one
// listed is the last one pushed, whatever its time. In the panel test the market maps change
// between frames, and sink.take empties the queued requests, so each check sees only what was
// asked since the previous one.
feed::TradeTape tape_of(std::vector<feed::TapeTrade> oldest_first) {
  feed::TradeTape t = feed::trade_tape_new();
  for (const feed::TapeTrade& tr : oldest_first) feed::trade_tape_push(t, tr);
  return t;
}

feed::TapeTrade trade(std::int64_t t, float size, bool buy) {
  feed::TapeTrade tr;
  tr.time_ms = t;
  tr.size = size;
  tr.is_buy = buy;
  return tr;
}

TEST(OrderFlowDelta, BucketsAndValuesByMode) {
  EXPECT_TRUE(delta_buckets(tape_of({}), 5000, 100).empty());
  EXPECT_TRUE(delta_buckets(tape_of({trade(1000, 1, true)}), 5000, 100).empty()) << "one trade: waiting";
  // With 5000 ms buckets the trades fall into those starting at 0, 5000 and 10000; the one at
  // exactly 5000 opens the second. Their deltas, buys minus sells, are 2 - 1 = 1, -3 and 4.
  const feed::TradeTape t =
      tape_of({trade(0, 2, true), trade(1000, 1, false), trade(5000, 3, false), trade(12000, 4, true)});
  const auto b = delta_buckets(t, 5000, 100);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].buy, 2);
  EXPECT_EQ(b[0].sell, 1);
  EXPECT_EQ(b[1].sell, 3);
  EXPECT_EQ(b[2].start_ms, 10000);
  float scale = 0;
  EXPECT_EQ(delta_values(b, DeltaMode::Raw, scale), (std::vector<float>{1, -3, 4}));
  // The scale here is the largest delta by absolute value: max(1, 3, 4) = 4.
  EXPECT_EQ(scale, 4);
  // Running sums: 1, then 1 - 3 = -2, then -2 + 4 = 2.
  EXPECT_EQ(delta_values(b, DeltaMode::Cumulative, scale), (std::vector<float>{1, -2, 2}));
  const auto rel = delta_values(b, DeltaMode::Relative, scale);
  // Relative divides the delta by the bucket's whole volume: (2 - 1) / (2 + 1), and a bucket with
  // buys alone gives 1.
  EXPECT_FLOAT_EQ(rel[0], 1.0f / 3);
  EXPECT_FLOAT_EQ(rel[2], 1.0f);
  // More buckets than fit: the newest ones are kept.
  const auto narrow = delta_buckets(t, 1000, 0);  // fit is at least 20
  // Seconds 0 to 12 give 13 buckets, though only four hold trades: quiet spans keep empty buckets.
  ASSERT_EQ(narrow.size(), 13u);
  // The trades span 101 buckets; the 20 kept start at 81000 and end with the sell at 100000.
  const auto tight = delta_buckets(tape_of({trade(0, 1, true), trade(100000, 1, false)}), 1000, 20);
  ASSERT_EQ(tight.size(), 20u);
  EXPECT_EQ(tight.back().sell, 1);
  EXPECT_EQ(tight.front().buy, 0) << "the oldest trade falls outside the newest 20 buckets";
  // Trades out of time order (venues interleave) land in their own buckets, back and forth.
  const auto mixed = delta_buckets(tape_of({trade(0, 1, true), trade(6000, 2, true), trade(1000, 4, true),
                                            trade(7000, 8, false), trade(4999, 16, false), trade(12000, 32, true)}),
                                   5000, 100);
  // The sizes are distinct powers of two, so a sum tells which trades it holds: 5 = 1 + 4, and the
  // 16 at 4999 still belongs to the first bucket.
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].buy, 5);
  EXPECT_EQ(mixed[0].sell, 16);
  EXPECT_EQ(mixed[1].buy, 2);
  EXPECT_EQ(mixed[1].sell, 8);
  EXPECT_EQ(mixed[2].buy, 32);
}

TEST(VolumeProfilePanel, TypicalPricesSidesAndSession) {
  market::CandleSeries s = market::candle_series_with_capacity(1000);
  // One identical candle of volume 1 per minute, so a total equals the number of candles counted.
  for (int i = 0; i < 1000; ++i) market::candle_series_push(s, {i * 60000, 100, 106, 94, 100, 1});
  auto vis = panel_volume_profile(s, 10, VolumeProfileRange::VisibleRange);
  ASSERT_EQ(vis.levels.size(), 1u);
  EXPECT_FLOAT_EQ(vis.levels.begin()->second.buy, 1000) << "close equal to open counts as a buy";
  auto session = panel_volume_profile(s, 10, VolumeProfileRange::Session);
  // A session takes in 390 of the 1000 one-minute candles.
  EXPECT_FLOAT_EQ(session.total, 390);
}

class SymbolMarket final : public panels::MarketView {
 public:
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, feed::SharedTradeTape, std::less<>> tapes;
  std::map<std::string, feed::SharedCandleSeries, std::less<>> series;
  feed::SharedCandleSeries candles(std::string_view s) const override {
    auto it = series.find(s);
    return it == series.end() ? nullptr : it->second;
  }
  feed::SharedQuote quote(std::string_view) const override { return nullptr; }
  feed::SharedOrderBook order_book(std::string_view) const override { return nullptr; }
  feed::SharedTradeTape tape(std::string_view s) const override {
    auto it = tapes.find(s);
    return it == tapes.end() ? nullptr : it->second;
  }
};

TEST(MarketPanels, DeltaAndProfileUseTheirOwnSymbol) {
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  SymbolMarket market;
  PaperTrading paper;
  paper.followed_symbol = [](const docking::PanelId&) { return std::string("ETHUSDT"); };
  panels::Services services;
  services.market = &market;
  services.trading = &paper;
  panels::WindowStates states;
  panels::RequestSink sink;
  // A live tape of another symbol is never borrowed.
  market.tapes["BTCUSDT"] = feed::make_locked<feed::TradeTape>(tape_of({trade(0, 1, true), trade(9000, 2, false)}));
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 600));
    ImGui::Begin("panels", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext delta{
        {docking::PanelKind::OrderFlowDelta, 0}, theme, ui::Language::English, services, states, sink};
    draw_delta_panel(delta);
    panels::PanelContext vp{
        {docking::PanelKind::VolumeProfile, 0}, theme, ui::Language::English, services, states, sink};
    draw_volume_profile_panel(vp);
    ImGui::End();
  };
  // Both panels draw in the same frame, and each sends its own request for ETHUSDT although
  // BTCUSDT has a tape.
  gui.run_frame(draw);
  const auto asked = sink.take<panels::SubscribeSymbol>();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].symbol, "ETHUSDT");
  EXPECT_EQ(asked[1].symbol, "ETHUSDT");
  gui.run_frame(draw);
  EXPECT_TRUE(sink.take<panels::SubscribeSymbol>().empty()) << "asked once per symbol";
  // Two trades are the least the delta buckets work with; a one-trade tape would leave that panel
  // waiting.
  market.tapes["ETHUSDT"] = feed::make_locked<feed::TradeTape>(tape_of({trade(0, 1, true), trade(9000, 2, false)}));
  auto s = market::candle_series_with_capacity(2);
  market::candle_series_push(s, {0, 10, 12, 8, 11, 5});
  market::candle_series_push(s, {60000, 11, 13, 9, 10, 3});
  market.series["ETHUSDT"] = feed::make_locked<market::CandleSeries>(std::move(s));
  gui.run_frame(draw);
  EXPECT_TRUE(sink.take<panels::SubscribeSymbol>().empty());
}

}  // namespace
}  // namespace korvane::windows
