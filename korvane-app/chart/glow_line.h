// Indicator polylines with a faint halo under thicker strokes, dashed axis lines, and the
// venue-neutral base/quote split used to compare two symbols.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-core/kit/color.h"

struct ImDrawList;
struct ImVec2;

namespace korvane::drawing {
enum class LineDash : std::uint8_t;
}

namespace korvane::chart {

struct Stroke {
  float width = 1.0f;
  kit::Color color;  // held (premultiplied) colour
};

// The halo drawn under a stroke: width and alpha, or nothing for strokes of 0.35 or less.
struct Glow {
  float width;
  std::uint8_t alpha;
};
std::optional<Glow> glow_for(float width);

// Nothing for fewer than 2 points; otherwise the halo (when any) then the line.
void paint_glow_line(ImDrawList* dl, std::span<const ImVec2> points, const Stroke& stroke);

// The dashes from a0 towards a1: 4 points long every 8 points, the last one cut at a1.
std::vector<std::pair<float, float>> dash_segments(float a0, float a1);
// 4-point dashes every 8 points from x0 towards x1 (the last one cut at x1).
void draw_dashed_hline(ImDrawList* dl, float x0, float x1, float y, const Stroke& stroke);
void draw_dashed_vline(ImDrawList* dl, float x, float y0, float y1, const Stroke& stroke);
// The centres of the dots from a0 towards a1: one every 6 points, the first at a0.
std::vector<float> dot_centres(float a0, float a1);
// A horizontal line in a line style: solid (one segment, even when x1 is not past x0), dashed as
// above, or dotted: dots of radius max(0.55 x width, 1) every 6 points.
void paint_styled_hline(ImDrawList* dl, float x0, float x1, float y, const Stroke& stroke, drawing::LineDash dash);

// Base and quote of a venue symbol, trying the OKX, Bybit, Bitfinex, BitMEX and Binance forms.
std::optional<std::pair<std::string, std::string>> split_venue_symbol(std::string_view symbol);

}  // namespace korvane::chart
