// The per-bar records of the chart passes and the pure CPU fills that build them from the
// visible bars. Geometry is in pane space: x 0..1 left to right, y 0..1 top to bottom.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "korvane-core/market/candle_series.h"
#include "korvane-renderer/chart_viewport.h"

namespace korvane::renderer {

using Rgba = std::array<float, 4>;

struct CandleVtx {
  float x, open_y, high_y, low_y, cls_y, width, bull, vp_w, vp_h;
  Rgba body_color, border_color, wick_color;
};
static_assert(sizeof(CandleVtx) == 84);

struct VolumeVtx {
  float x, y_top, y_bot, width, bull, pad0, pad1, pad2;
};
static_assert(sizeof(VolumeVtx) == 32);

struct OhlcVtx {
  float x, open_y, high_y, low_y, close_y, tick_w, tick_h, stem_w, bull;
};
static_assert(sizeof(OhlcVtx) == 36);

// One line segment from bar i to bar i + 1 (the line, area and baseline charts).
struct LineVtx {
  float x0, y0, x1, y1, baseline_y, fill, above, pad;
};
static_assert(sizeof(LineVtx) == 32);

struct GridVtx {
  float pos[2];
  Rgba color;
};
static_assert(sizeof(GridVtx) == 24);

// Body, border and wick colours of rising or falling bars.
struct CandleColors {
  Rgba body, border, wick;
};

enum class LineFill : std::uint8_t { Line = 0, Area = 1, Baseline = 2 };

// Each fill clears `out` and appends the records; the count is out.size(). Nothing to draw
// leaves `out` empty.
void fill_candle_records(std::vector<CandleVtx>& out, const market::CandleSeries& s, const ChartViewport& v,
                         const CandleColors& rising, const CandleColors& falling, bool minute_coloring,
                         std::int64_t expected_gap_ms);
void fill_histogram_records(std::vector<CandleVtx>& out, const market::CandleSeries& s, const ChartViewport& v,
                            float base_price, const CandleColors& rising, const CandleColors& falling);
void fill_volume_records(std::vector<VolumeVtx>& out, const market::CandleSeries& s, const ChartViewport& v);
void fill_ohlc_records(std::vector<OhlcVtx>& out, const market::CandleSeries& s, const ChartViewport& v);
void fill_line_records(std::vector<LineVtx>& out, const market::CandleSeries& s, const ChartViewport& v, LineFill mode);
void fill_grid_vertices(std::vector<GridVtx>& out, const ChartViewport& v, const Rgba& grid_color);

// Pane-space y of a price (top of the price area 0, its bottom the price-area fraction).
float pane_price_y(const ChartViewport& v, float price);

}  // namespace korvane::renderer
