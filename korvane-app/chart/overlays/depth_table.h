// The depth table of a heatmap chart: the order book as it stood at the time under the
// pointer, nine price rows around the pointer's price with bid, ask and total, floating beside
// the pointer. The layout is pure; painting reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/market/heatmap.h"

struct ImDrawList;

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart {

struct PanelFrame;

inline constexpr float kDepthTableWidth = 230.0f;

// Price rows the table bins the visible range into: the heatmap's row setting, 40 to 900.
std::uint32_t depth_table_bins(std::uint32_t price_rows);

struct DepthTableRow {
  float price = 0;  // middle of the bin
  float bid = 0, ask = 0;
  float weight = 0;  // total against the largest total of the table, 0..1
  bool pointer = false;
  float total() const { return bid + ask; }
};

struct DepthTable {
  Point origin;  // top-left of the box
  float height = 0;
  std::vector<DepthTableRow> rows;  // highest price first
};

// The table for the pointer, from the snapshot at or after the pointer's time in the window
// [start_ms, end_ms]; nothing when the pointer is off the price area or no level lies in view.
std::optional<DepthTable> depth_table_layout(Rect plot, const ChartViewport& v, std::uint32_t price_rows,
                                             std::int64_t start_ms, std::int64_t end_ms,
                                             const market::HeatmapBuffer& queue, Point pointer);

// Paints the table (the caller holds the queue's lock).
void draw_depth_table(ImDrawList* dl, Rect plot, const ChartViewport& v, std::uint32_t price_rows,
                      std::int64_t start_ms, std::int64_t end_ms, const market::HeatmapBuffer& queue, Point pointer,
                      const ui::ThemeColors& theme);

// The panel's step: a hovered heatmap chart with a time window and a depth history.
void draw_depth_table_step(PanelFrame& f);

}  // namespace korvane::chart
