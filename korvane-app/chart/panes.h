// A chart's indicator layout (indicators, sub-panes, template name, next ids) as one value:
// keeping panes and indicators consistent, copying a layout between charts, comparing two,
// the main-pane legend entries and an indicator's value column as screen polylines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/state/chart_indicator.h"

namespace korvane::chart {

// Restores: price-pane indicators have no pane, in-pane ones always have one, a pane exists
// exactly while an indicator uses it. Returns the panes' total height (also in ui.osc_pane_h).
float sync_indicator_panes(IndicatorLayout& layout, PaneUi& ui);
// Replaces the chart's layout by a copy of `from`; ids never go down.
void apply_indicator_layout(IndicatorLayout& layout, PaneUi& ui, const IndicatorLayout& from);
bool indicator_list_eq(const IndicatorLayout& a, const IndicatorLayout& b);

struct OverlayLegendEntry {
  std::string label;
  std::uint32_t indicator_id = 0;
  std::array<std::uint8_t, 3> color{};
};
// The visible price-pane indicators in list order; `label` names one.
std::vector<OverlayLegendEntry> overlay_indicator_legend_entries(
    std::span<const state::ChartIndicator> list, const std::function<std::string(const state::ChartIndicator&)>& label);

// Screen runs of an indicator column over bars [first, last): broken at NaN values and where
// consecutive bar times are more than gap_ms apart; runs of one point are dropped.
std::vector<std::vector<Point>> indicator_polyline_runs(std::span<const float> values,
                                                        std::span<const std::int64_t> times, const ChartViewport& v,
                                                        float left, float top, std::uint64_t first, std::uint64_t last,
                                                        std::int64_t gap_ms);
// Paints the runs with the glow of thick strokes.
void indicator_polylines(ImDrawList* dl, std::span<const float> values, std::span<const std::int64_t> times,
                         const ChartViewport& v, float left, float top, std::uint64_t first, std::uint64_t last,
                         std::int64_t gap_ms, const Stroke& stroke);
// The gap limit of chart lines: max(3 bar durations, 30 minutes).
std::int64_t line_gap_limit_ms(market::Timeframe tf);

}  // namespace korvane::chart
