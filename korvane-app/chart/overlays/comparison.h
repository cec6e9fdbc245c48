// Other symbols compared on the price pane: one close line per overlay, rescaled to meet the
// chart's close at a common anchor bar (the same pair on another venue keeps its own prices),
// and a price label per overlay on the price-axis strip.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"

namespace korvane::chart {

struct PanelFrame;

// The colour of an overlay symbol (also its legend dot), from the eight-colour palette.
kit::Color overlay_color(std::string_view symbol);

// True when the two symbols name the same pair on different venues: drawn at its own prices.
bool overlay_keeps_own_prices(std::string_view chart_symbol, std::string_view overlay_symbol);

// The anchor: the first chart bar whose time the overlay has (else the first bar), its index,
// the chart's close there and the overlay's close at that time (1 when absent).
struct OverlayAnchor {
  std::size_t index = 0;
  float main_close = 1, overlay_value = 1;
};
OverlayAnchor overlay_anchor(std::span<const std::int64_t> times, std::span<const float> closes,
                             const std::unordered_map<std::int64_t, float>& values);

// Label tops after spreading: sorted, each at least 20 points below the one before.
std::vector<float> spread_label_ys(std::vector<float> ys);

// Start of the frame: the overlay count and the compare mode the GPU hand-off reads.
void prepare_comparison_overlays(ChartViewState& st);
// After the last-price line: the overlay lines and their price labels.
void draw_comparison_overlays(PanelFrame& f);

}  // namespace korvane::chart
