// Indicator sub-panes under the price pane: the resize strip, the value range, guide levels,
// lines and histograms, the pane label and legend, the crosshair value badge and the close
// button; and the compact quantity text of the chart.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"

namespace korvane::chart {

struct PanelFrame;

// "0", "1.5M", "12K", "1.2K", "123", "12.3", "1.23", "0.123".
std::string format_compact_qty(float x);

// A pane's height after its strip was dragged by dy (down is positive).
float pane_resize(float height, float dy, float plot_h, float other_heights, std::size_t pane_count);

// The bars the panes lay out: the chart's viewport, under a heatmap the newest bars at the
// candle view's default spacing.
ChartViewport pane_viewport(const ChartViewState& st);

// The visible bar range [first, end) of the panes.
std::pair<std::uint64_t, std::uint64_t> pane_visible_range(const ChartViewport& v);

// The value range of a pane from its indicators' outputs over the visible bars, their guides
// and the order-book imbalance magnitude (m < 0 when the pane holds no imbalance indicator).
struct PaneRangeInput {
  const indicators::IndicatorOutput* output = nullptr;  // null: no output yet
  const state::IndicatorPaneGuides* guides = nullptr;
};
std::pair<float, float> pane_value_range(std::span<const PaneRangeInput> items, std::uint64_t first, std::uint64_t end,
                                         float imbalance_m);

// Screen runs of a pane series: a NaN ends a run, runs of one point are dropped.
std::vector<std::vector<Point>> pane_polyline_runs(std::span<const float> values, std::uint64_t first,
                                                   std::uint64_t end, float top, float bottom, float vmin, float vmax,
                                                   const ChartViewport& v, float left);

// One row of the crosshair value box: coloured pieces laid out left to right.
enum class PieceColour : std::uint8_t { Indicator, Text0, Text1, Warning, Bull, Bear };
struct ValuePiece {
  std::string text;
  PieceColour colour;
};
std::vector<ValuePiece> value_box_row(const std::string& label, const indicators::IndicatorOutput& out,
                                      std::size_t index);

// Short text naming an indicator with its main parameters ("SMA 20", "MACD 12 26 9").
std::string indicator_short_label(const indicators::IndicatorKind& kind);

// The sub-pane step of the chart frame.
void draw_indicator_panes(PanelFrame& f);

}  // namespace korvane::chart
