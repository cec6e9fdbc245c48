// The metrics window: its figures against values worked out by hand, and the panel drawn
// headless over a paper account (empty state, 200 trades, a saved snapshot, export bar
// requests), read back from the texts it shows.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <limits>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/metrics/metrics_figures.h"
#include "korvane-app/windows/metrics/metrics_panel.h"
#include "korvane-app/windows/trading/paper_trading.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Checks the figure functions against worked values, then draws the panel over a paper account and
// reads back the text it logs. metrics_trade builds the closed trades for both, with the same
// amount as gross and net result. In the panel tests the account, the saved snapshots and the
// panel's state belong to the fixture: a test changes them between frames, and the next shown()
// reflects the change. Clicks on the export bar are seen as requests in the sink, and taking them
// empties it, so a later check counts only what came since.
trading::ClosedTrade metrics_trade(std::string symbol, double net, std::int64_t exit_ms = 1'700'000'000'000) {
  trading::ClosedTrade t;
  t.symbol = std::move(symbol);
  t.net_pnl = net;
  t.pnl = net;
  t.exit_time = exit_ms;
  return t;
}

TEST(MetricsFigures, NumberTexts) {
  // Amounts that round to zero lose their sign, while a ratio keeps it ("-0.00"). 1.255 is stored
  // slightly below its decimal value and so prints as 1.25. Infinity is shown without its sign.
  // Durations pick the unit before rounding: 59.6 is under a minute and reads "60s", while 307 = 5
  // * 60 + 7 reads "5m07s". The year in a month label is its last two digits without a leading
  // zero, so 2007 gives "7".
  const std::pair<std::string, std::string> cases[] = {
      {metrics_signed_money(0.004), "$0.00"},
      {metrics_signed_money(-0.004), "$0.00"},
      {metrics_signed_money(1.255), "+$1.25"},
      {metrics_signed_money(-12.5), "-$12.50"},
      {metrics_ratio_or_infinity(-INFINITY), "\xE2\x88\x9E"},
      {metrics_ratio(-0.001), "-0.00"},
      {metrics_signed_percent(1.234), "+1.23%"},
      {metrics_duration_text(59.6), "60s"},
      {metrics_duration_text(307), "5m07s"},
      {metrics_duration_text(3599), "59m59s"},
      {metrics_duration_text(3600), "1h00m"},
      {metrics_duration_text(7500), "2h05m"},
      {metrics_month_label(2025, 3), "03/25"},
      {metrics_month_label(2007, 3), "03/7"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(MetricsFigures, AdvancedRatios) {
  trading::TradeMetrics m;
  m.drawdown_curve = {0, 3, 4};
  m.equity_curve = {100, 110, 120};
  m.net_pnl = 20;
  m.avg_win = 10;
  AdvancedRatios r = advanced_ratios(m);
  // The root of the mean squared drawdown: (0 + 9 + 16) / 3 under the root.
  EXPECT_NEAR(r.ulcer_index, std::sqrt(25.0 / 3.0), 1e-12);
  EXPECT_EQ(r.k_ratio, 0.0);  // a straight curve has no residual
  // There is no drawdown and no average loss to divide by yet, so a positive figure above them
  // reads as infinity.
  EXPECT_TRUE(std::isinf(r.recovery_factor));
  EXPECT_TRUE(std::isinf(r.payoff_ratio));

  // net_pnl stays 20 and avg_win stays 10 from above, although this curve gains 40. Recovery is 20
  // / 10 from the fields, not from the curve, and payoff is 10 / 5 with the sign of the loss
  // dropped.
  m.equity_curve = {100, 120, 110, 140};
  m.max_drawdown = 10;
  m.avg_loss = -5;
  r = advanced_ratios(m);
  EXPECT_DOUBLE_EQ(r.recovery_factor, 2.0);
  EXPECT_DOUBLE_EQ(r.payoff_ratio, 2.0);
  // slope 11, intercept 101, SSE 270, se sqrt(270 / 2 / 5): K = 11 / se / 2.
  EXPECT_NEAR(r.k_ratio, 11.0 / std::sqrt(27.0) / 2.0, 1e-12);
}

TEST(MetricsFigures, DistributionSymbolsAndMonths) {
  const std::vector<trading::ClosedTrade> one{metrics_trade("A", 5)};
  PnlDistribution d = pnl_distribution(one);
  // A lone trade is itself the largest amount, so it lies right on the upper edge of the scale; it
  // has to be counted in bin 23 and not in one beyond it.
  EXPECT_EQ(d.bins[23], 1u);
  EXPECT_EQ(d.wins, 1u);
  const std::vector<trading::ClosedTrade> flat{metrics_trade("A", 0), metrics_trade("B", 0)};
  d = pnl_distribution(flat);
  // A result of exactly zero goes into the middle bin and counts neither as a win nor as a loss.
  EXPECT_EQ(d.bins[12], 2u);
  EXPECT_EQ(d.wins + d.losses, 0u);
  // With all results at zero the scale would have no width; this small floor keeps the division by
  // it defined.
  EXPECT_DOUBLE_EQ(d.m, 1e-6);

  std::vector<trading::ClosedTrade> nine;
  // Odd numbers win and even ones lose: S1 = 1, S2 = -2, up to S9 = 9. Rows are ordered by size
  // regardless of sign and stop at eight, so S1, the smallest, is the one left out.
  for (int i = 1; i <= 9; ++i) nine.push_back(metrics_trade("S" + std::to_string(i), i % 2 ? i : -i));
  const auto rows = pnl_by_symbol(nine);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.front(), (std::pair<std::string, double>{"S9", 9}));
  EXPECT_EQ(rows[1], (std::pair<std::string, double>{"S8", -8}));
  EXPECT_EQ(rows.back().first, "S2");

  // 2007-03-10, 2025-03-01 twice, 2025-01-31.
  const std::vector<trading::ClosedTrade> months{
      metrics_trade("A", 1, 1'173'484'800'000), metrics_trade("A", 2, 1'740'787'200'000),
      metrics_trade("A", -5, 1'740'787'200'000), metrics_trade("A", 4, 1'738'281'600'000)};
  const auto sums = monthly_returns(months, 0);
  // The two March 2025 trades merge into 2 - 5 = -3. The result is in date order although the
  // input has March 2025 before January, and months count from 1.
  ASSERT_EQ(sums.size(), 3u);
  EXPECT_EQ(sums[0].year, 2007);
  EXPECT_EQ(sums[1].month, 1u);
  EXPECT_DOUBLE_EQ(sums[2].sum, -3.0);

  // One closed trade charts a line from the opening balance.
  trading::TradeMetrics one_trade;
  one_trade.equity_curve = {10'050};
  one_trade.drawdown_curve = {0.5};
  // A single point cannot make a line, so the opening balance is put in front of the equity and a
  // zero in front of the drawdown. Without trades nothing is added and the list stays empty.
  EXPECT_EQ(metrics_equity_points(one_trade, 10'000), (std::vector<double>{10'000, 10'050}));
  EXPECT_EQ(metrics_drawdown_points(one_trade), (std::vector<double>{0, 0.5}));
  EXPECT_TRUE(metrics_equity_points(trading::TradeMetrics{}, 10'000).empty());
  // Five points over a width of 100 stand 25 apart. 12.5 / 25 = 0.5 rounds up to index 1, and 500
  // / 25 = 20 is held at the last index, 4.
  EXPECT_EQ(equity_hover_index(0, 0, 100, 5), 0u);
  EXPECT_EQ(equity_hover_index(12.5f, 0, 100, 5), 1u);  // 0.5 goes away from zero
  EXPECT_EQ(equity_hover_index(500, 0, 100, 5), 4u);
}

class MetricsPanel : public ::testing::Test {
 protected:
  // Tall enough that every section of the report is inside the window.
  korvane::testing::HeadlessGui gui{ImVec2(1000, 2400)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  PaperTrading paper;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::Metrics, 0};

  void SetUp() override {
    // services only borrows the clock and the account; both are declared before it and so outlive
    // it.
    services.clock = &clock;
    services.trading = &paper;
    // The base of the live return: +$100 reads as 10% and +$25 as 2.5%.
    paper.account.initial_balance = 1000;
  }
  // Position and size are set again for each frame and the title bar is left out, so the fixed
  // click coordinates below keep meeting the same buttons.
  template <class F>
  void in_window(F&& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 2400));
    ImGui::Begin("metrics", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    body(ctx);
    ImGui::End();
  }
  // Uses the state found through the context, which is the one the tests look up by id.
  void bar() {
    in_window([](panels::PanelContext& ctx) { draw_export_bar(ctx, ctx.state<MetricsPanelState>()); });
  }
  // The texts one frame of the panel shows (titles, labels and figures), as the GUI logs them.
  std::string shown() {
    std::string log;
    gui.run_frame([&] {
      in_window([&](panels::PanelContext& ctx) {
        ImGui::LogToBuffer();
        draw_metrics_panel(ctx);
        // Taken while the window is still open: ImGui finishes the log in End() and empties the
        // buffer.
        log = ImGui::GetCurrentContext()->LogBuffer.c_str();
      });
    });
    return log;
  }
};

// These sections are expected for the live account and must be absent when a saved snapshot is
// selected.
const char* const kTradeSections[] = {"Trade P&L distribution", "P&L by symbol", "Monthly returns",
                                      "Win / loss streaks"};

TEST_F(MetricsPanel, EmptyAccountThenTwoHundredTrades) {
  std::string text = shown();
  EXPECT_NE(text.find("No trades yet"), std::string::npos) << text;
  EXPECT_EQ(text.find("Equity Curve"), std::string::npos) << text;

  // Nets of -1.5, -0.5, 0.5, 1.5 and 2.5, forty times each: 120 wins, 80 losses, +$100.
  for (int i = 0; i < 200; ++i)
    paper.account.closed_trades.push_back(
        metrics_trade(i % 3 ? "BTCUSDT" : "ETHUSDT", (i % 5) - 1.5, 1'700'000'000'000 + i * 86'400'000LL));
  gui.mouse_move(ImVec2(500, 200));  // over the equity curve: the read-out is drawn too
  text = shown();
  EXPECT_EQ(text.find("No trades yet"), std::string::npos) << text;
  // Label and figure are searched for as one text, so a "200" printed elsewhere cannot pass for
  // the trade count.
  for (const char* figure :
       {"Total Trades\n200\n", "Win Rate\n60.0%\n", "Net P&L\n+$100.00\n", "Winning Trades\n120\n",
        "Losing Trades\n80\n", "Largest Win\n+$2.50\n", "Largest Loss\n-$1.50\n", "Total Return\n+10.00%\n"})
    EXPECT_NE(text.find(figure), std::string::npos) << figure << " in\n" << text;
  for (const char* title : {"Equity Curve", "Drawdown %", "Advanced ratios", "Detailed Statistics"})
    EXPECT_NE(text.find(title), std::string::npos) << title;
  for (const char* title : kTradeSections) EXPECT_NE(text.find(title), std::string::npos) << title;
  // Drawing and hovering alone must not ask for an export.
  EXPECT_TRUE(sink.take<ExportTradesCsvNow>().empty());
}

TEST_F(MetricsPanel, ExportBarRaisesRequestsAndClearNeedsConfirming) {
  gui.run_frame([&] { bar(); });  // the window exists before the first click
  gui.click(ImVec2(20, 16), [&] { bar(); });
  EXPECT_EQ(sink.take<ExportTradesCsvNow>().size(), 1u);
  const float right = 1000 - 16;
  gui.click(ImVec2(right, 16), [&] { bar(); });
  // The first click only arms the button; the request is raised by the second.
  EXPECT_TRUE(states.get<MetricsPanelState>(id).clear_pending);
  EXPECT_TRUE(sink.take<ClearClosedTrades>().empty());
  gui.click(ImVec2(right, 16), [&] { bar(); });  // "Confirm Clear" is the rightmost
  EXPECT_EQ(sink.take<ClearClosedTrades>().size(), 1u);
  EXPECT_FALSE(states.get<MetricsPanelState>(id).clear_pending);
  // "Cancel" (left of "Confirm Clear") leaves the trades alone.
  gui.click(ImVec2(right, 16), [&] { bar(); });
  // Stops the test here if the bar is not armed, since the next click would then not land on
  // "Cancel".
  ASSERT_TRUE(states.get<MetricsPanelState>(id).clear_pending);
  gui.click(ImVec2(right - 110, 16), [&] { bar(); });
  EXPECT_FALSE(states.get<MetricsPanelState>(id).clear_pending);
  EXPECT_TRUE(sink.take<ClearClosedTrades>().empty());
}

TEST_F(MetricsPanel, SelectedSnapshotShowsItsFiguresWithoutTheTradeSections) {
  // 25 wins of 2 and 25 losses of 1: +$25, 2.50% of the live account's 1,000.
  for (int i = 0; i < 50; ++i) paper.account.closed_trades.push_back(metrics_trade("BTCUSDT", i % 2 ? 2.0 : -1.0));
  std::string text = shown();
  EXPECT_NE(text.find("Total Return\n+2.50%\n"), std::string::npos) << text;
  for (const char* title : kTradeSections) EXPECT_NE(text.find(title), std::string::npos) << title;

  SavedMetrics saved;
  saved.id = "00000000-0000-4000-8000-000000000001";
  saved.name = "Week 1";
  saved.initial_balance = 500;
  // The same trades over a balance of 500 instead of 1,000, so the changed return below can come
  // only from the base.
  saved.metrics = trading::compute_trade_metrics(paper.account.closed_trades, 500);
  paper.metrics_snapshots.push_back(saved);
  // The selection is an id, and the list is searched for it on drawing; this is why it can outlast
  // its snapshot.
  states.get<MetricsPanelState>(id).selected_snapshot = saved.id;
  text = shown();
  // The snapshot's own balance: the same +$25 is 5.00%.
  EXPECT_NE(text.find("Total Return\n+5.00%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Net P&L\n+$25.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Equity Curve"), std::string::npos);
  EXPECT_NE(text.find("Advanced ratios"), std::string::npos);
  // The live trades are still in the account, so their absence shows that they are not mixed into
  // the view of a snapshot.
  for (const char* title : kTradeSections) EXPECT_EQ(text.find(title), std::string::npos) << title;

  // A selection no longer in the list falls back to the live account.
  paper.metrics_snapshots.clear();
  text = shown();
  EXPECT_NE(text.find("Total Return\n+2.50%\n"), std::string::npos) << text;
  for (const char* title : kTradeSections) EXPECT_NE(text.find(title), std::string::npos) << title;
}

}  // namespace
}  // namespace korvane::windows
