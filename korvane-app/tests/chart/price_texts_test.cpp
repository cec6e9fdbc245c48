// The chart's price texts on SOL (a step of 0.001 built in, 0.01 once the venue's list is in
// force) and XRP (0.0001): a text that fixes its decimals shows more only where the step needs
// them, so it reads back as the price the order or alert takes; the legend prints format_price.
// And the legend's price and hovered bar.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/drawing_tools/paint_kinds.h"
#include "korvane-app/chart/ohlcv_legend.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/toolbar/context_menu.h"
#include "korvane-app/chart/toolbar/context_menu_host.h"
#include "korvane-app/chart/trading/alert_lines.h"
#include "korvane-app/chart/trading/chart_lines.h"
#include "korvane-app/panels/request_sink.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::chart {
namespace {

struct Place {
  const char* name;
  std::function<std::string(const std::string& symbol, double price)> text;
  // Expected on SOL with its built-in step, on SOL with the venue's, and on XRP.
  const char *sol_builtin, *sol_venue, *xrp;
};

std::string order_label(const std::string& symbol, double price) {
  trading::SimOrder o = trading::new_order(symbol, trading::Side::Buy, 0.37);
  o.order_type = trading::OrderType::Limit;
  o.status = trading::OrderStatus::Open;
  o.price = price;
  return order_line_label(o, price, trading::SimAccount{});
}

std::string position_label(const std::string& symbol, double price) {
  trading::SimPosition p;
  p.symbol = symbol;
  p.side = trading::Side::Buy;
  p.quantity = 1;
  p.entry_price = price;
  p.current_price = price;
  return position_line_label(p);
}

// "Create alert above" from the chart's menu, as the popup opens.
std::string menu_alert_text(const std::string& symbol, double price) {
  ChartWindowState w;
  w.view.symbol = symbol;
  toolbar::ContextMenuChoice c;
  c.alert_above = price;
  panels::RequestSink sink;
  const ui::ThemeColors theme = ui::default_theme();
  toolbar::apply_context_menu_choice(w, toolbar::TargetChart{}, c,
                                     toolbar::ContextMenuHostInputs{&theme, 1, nullptr, {}, &sink});
  return w.trading.alert_price_text;
}

std::string ohlc_texts(const std::string&, double price) {
  const float p = static_cast<float>(price);
  const auto v = ohlcv_value_texts(p, p, p, p, 12, true);
  return v[0] + " " + v[1] + " " + v[2] + " " + v[3];
}

TEST(ChartPriceTexts, EachPlaceOnSolAndXrp) {
  // Prices as the pointer gives them: 32-bit floats widened.
  const double sol = static_cast<double>(100.35f), xrp = static_cast<double>(0.6004f);
  const std::vector<Place> places = {
      {"quick alert from the menu", menu_alert_text, "100.3500", "100.3500", "0.6004"},
      {"quick alert popup", [](const std::string& s, double p) { return quick_alert_price_text(s, p); }, "100.3500",
       "100.3500", "0.6004"},
      {"+1% status", [](const std::string& s, double p) { return quick_alert_status(s, "\u2265", p); },
       "SOLUSDT \u2265 100.3500", "SOLUSDT \u2265 100.3500", "XRPUSDT \u2265 0.6004"},
      {"@MA status", [](const std::string& s, double p) { return quick_alert_status(s, "@ MA", p); },
       "SOLUSDT @ MA 100.3500", "SOLUSDT @ MA 100.3500", "XRPUSDT @ MA 0.6004"},
      {"menu caption", [](const std::string& s, double p) { return toolbar::price_text(s, p); }, "100.350", "100.35",
       "0.6004"},
      {"order line", order_label, "BUY LMT  0.3700 @ 100.350", "BUY LMT  0.3700 @ 100.35", "BUY LMT  0.3700 @ 0.6004"},
      {"position line", position_label, "LONG 1.0000 @ 100.350  +0.00", "LONG 1.0000 @ 100.35  +0.00",
       "LONG 1.0000 @ 0.6004  +0.00"},
      {"alert line",
       [](const std::string& s, double p) {
         return alert_line_label(alerts::PriceCross{s, p, alerts::CrossDirection::Above}, "");
       },
       "ALERT \u25B2  100.350", "ALERT \u25B2  100.35", "ALERT \u25B2  0.6004"},
      {"horizontal line",
       [](const std::string& s, double p) {
         return drawing_tools::horizontal_line_label(static_cast<float>(p), feed::instrument_price_step(s));
       },
       "100.350", "100.35", "0.6004"},
      {"legend symbol line",
       [](const std::string& s, double p) { return legend_symbol_text(s, static_cast<float>(p)); },
       "SOL/USDT \u00B7 BINANCE  100.3500", "SOL/USDT \u00B7 BINANCE  100.3500", "XRP/USDT \u00B7 BINANCE  0.600400"},
      {"legend values", ohlc_texts, "100.3500 100.3500 100.3500 100.3500", "100.3500 100.3500 100.3500 100.3500",
       "0.600400 0.600400 0.600400 0.600400"},
  };
  for (const Place& p : places) {
    EXPECT_EQ(p.text("SOLUSDT", sol), p.sol_builtin) << p.name;
    EXPECT_EQ(p.text("XRPUSDT", xrp), p.xrp) << p.name;
  }
  const market::VenueSymbol listed{"SOLUSDT", "SOL", "USDT", false, 0.01};
  feed::note_instrument_tick_sizes(feed::CatalogVenue::Binance, std::span(&listed, 1));
  for (const Place& p : places) EXPECT_EQ(p.text("SOLUSDT", sol), p.sol_venue) << p.name << " (venue step)";
  // The worked examples: a right click at one and a half, the legend at 99.7075.
  EXPECT_EQ(menu_alert_text("SOLUSDT", 1.5), "1.5000");
  EXPECT_EQ(legend_symbol_text("SOL", 99.7075f), "SOL/USDT \u00B7 BINANCE  99.7075");
}

TEST(Legend, AQuoteGivesThePriceUntilTheBarsCome) {
  market::CandleSeries bars;
  EXPECT_EQ(legend_price(bars, std::nullopt), 0.0f);
  EXPECT_EQ(legend_price(bars, 101.25), 101.25f);
  EXPECT_EQ(legend_symbol_text("SOL", legend_price(bars, 101.25)), "SOL/USDT \u00B7 BINANCE  101.2500");
  market::candle_series_push(bars, {1'700'000'000'000LL, 99, 101, 98, 0, 1});
  EXPECT_EQ(legend_price(bars, 101.25), 101.25f);  // a close of 0 is no price
  market::candle_series_push(bars, {1'700'000'060'000LL, 99, 101, 98, 100.5f, 1});
  EXPECT_EQ(legend_price(bars, 101.25), 100.5f);
  EXPECT_EQ(legend_price(bars, std::nullopt), 100.5f);
}

// On a heatmap chart the x axis is a time window: the hovered bar is the one whose time span
// holds the pointer's time, wherever its position in the series.
TEST(Legend, HeatmapHoverFindsTheBarByTheTimeUnderThePointer) {
  market::CandleSeries bars;
  // One-minute bars with an hour missing after the third.
  for (std::int64_t open : {0LL, 60'000LL, 120'000LL, 3'720'000LL, 3'780'000LL})
    market::candle_series_push(bars, {open, 1, 2, 0.5f, 1.5f, 1});
  ChartViewState st;
  st.timeframe = market::Timeframe(market::TimeframeKind::M1);
  st.viewport.first_index = 0;
  st.viewport.visible_count = 5;
  st.viewport.total = 5;
  st.viewport.bar_spacing = 100;
  const Rect pane{0, 0, 384, 300};
  const HeatmapWindow window{0, 3'840'000, 1000};  // 10 000 ms per point
  st.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);
  struct Case {
    std::optional<float> x;
    std::optional<std::size_t> want;
  } cases[] = {
      {0.0f, 0},   {5.9f, 0},   {6.0f, 1},   {17.0f, 2},  {18.0f, 3},  // the gap reads as the next bar
      {200.0f, 3}, {378.0f, 4}, {384.0f, 4}, {900.0f, 4}, {std::nullopt, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(legend_hovered_bar(st, bars, window, pane, c.x), c.want) << (c.x ? *c.x : -1.0f);
  // By position on every other type, and on a heatmap chart without a window.
  EXPECT_EQ(legend_hovered_bar(st, bars, std::nullopt, pane, 200.0f), std::optional<std::size_t>(2));
  st.chart_type = 0;
  EXPECT_EQ(legend_hovered_bar(st, bars, window, pane, 200.0f), std::optional<std::size_t>(2));
  EXPECT_EQ(legend_hovered_bar(st, market::CandleSeries{}, window, pane, 200.0f), std::nullopt);
}

}  // namespace
}  // namespace korvane::chart
