// The legend block in the top-left corner of the price pane (symbol line, values of the bar
// under the pointer, labels of the price-pane indicators) and the status controls in the
// pane's bottom corners (follow-latest button, history badge).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"

namespace korvane::chart {

struct PanelFrame;
struct HeatmapWindow;

// "BTC/USDT · BINANCE  42000.00" for Binance symbols, "{symbol}  {price}" otherwise (format_price).
std::string legend_symbol_text(std::string_view symbol, float price);
// The symbol line's price: the last close (0 without bars); with a quote held, its last price
// where that close is not above 0 (a chart whose bars have not come yet).
float legend_price(const market::CandleSeries& s, std::optional<double> quote_last);
// The pair part of it: BTC -> BTC/USDT, BINANCE:ETHUSDT -> ETH/USDT; stocks and texts with "/" unchanged.
std::string legend_pair_text(std::string_view symbol);

// The bar the values row shows: the one under the pointer x, else the last bar.
std::optional<std::size_t> legend_bar_index(const ChartViewport& v, std::size_t bars, float left,
                                            std::optional<float> pointer_x);
// The bar the values rows show on this chart: on a heatmap chart with a time window (its x axis)
// the first bar ending after the time under the pointer, at most the last bar; else as
// legend_bar_index.
std::optional<std::size_t> legend_hovered_bar(const ChartViewState& st, const market::CandleSeries& s,
                                              const std::optional<HeatmapWindow>& heatmap_window, const Rect& pane,
                                              std::optional<float> pointer_x);

// The label rows of the visible price-pane indicators, in list order.
struct LegendRow {
  std::uint32_t indicator_id = 0;
  std::string label;
  std::array<std::uint8_t, 3> color{};
  LegendHitRow hit;
};
std::vector<LegendRow> legend_indicator_rows(std::span<const state::ChartIndicator> list, float left, float top,
                                             std::size_t overlay_count);
// How far below the pane's top the legend reaches this frame: every row it draws (symbol line,
// values, overlays, "Add overlay", indicator labels), or just its button when hidden.
float legend_height(const ChartViewState& st);
// A click on a row: selects it (asking for its settings) or clears an existing selection.
void legend_row_clicked(ChartViewState& st, std::uint32_t indicator_id);

void draw_chart_legend(PanelFrame& f);

}  // namespace korvane::chart
