// Indicators drawn over the price series: outputs through the indicator cache, painted lines
// kept per indicator and rebuilt only when something that moves their pixels changed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/overlays/overlay_state.h"

struct ImDrawList;

namespace korvane::chart {

struct PanelFrame;

// What the lines of one indicator depend on besides its values.
struct PricePaintInput {
  const ChartViewport* v = nullptr;
  Rect plot;
  std::span<const std::int64_t> times;
  std::array<std::uint8_t, 3> color{};
  float line_width = 1.5f;
  std::int64_t gap_ms = 1'800'000;
};

// The lines of an output in paint order (glow copies included, under their line).
std::vector<PaintedLine> paint_price_indicator(const indicators::IndicatorOutput& out, const PricePaintInput& in);
// The cache key of those lines; never 0. `change_count` follows the forming bar too.
std::uint64_t price_indicator_paint_key(std::uint64_t change_count, std::uint64_t spec_hash, const PricePaintInput& in,
                                        std::int64_t last_bar_time);

// The price-pane step: selection, outputs, repaint when the key moved, copy to the painter.
void draw_price_indicators(PanelFrame& f);
// Adds painted lines to a draw list.
void add_painted_lines(ImDrawList* dl, std::span<const PaintedLine> lines);

}  // namespace korvane::chart
