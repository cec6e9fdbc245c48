// What the steps of one chart frame share (internal to the chart panel).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/layout.h"
#include "korvane-core/kit/color.h"

struct ImDrawList;
struct ImFont;

namespace korvane::chart {

struct PanelFrame {
  ChartPanelContext& ctx;
  ChartViewState& st;
  std::uint32_t chart_id;
  ImDrawList* dl;
  ChartLayout layout;
  const market::CandleSeries& series;
  const ui::ThemeColors& theme;
};

// A held theme colour as the GUI toolkit paints it.
inline std::uint32_t col(kit::Color held) { return kit::to_imu32(held); }

// Text at pos, anchored by the fractions (ax, ay) of its size (0.5, 0.5 centres it); in the
// given face, else the current font.
void draw_text_anchored(ImDrawList* dl, float size, float x, float y, std::uint32_t colour, std::string_view text,
                        float ax, float ay, ImFont* font = nullptr);

// Left edge of a 152-point time badge for the pointer x, kept inside [left, right].
inline float time_badge_left(float x, float left, float right) {
  return std::min(std::max(x - 76.0f, left), right - 152.0f);
}

void handle_chart_input(PanelFrame& f);
void draw_time_axis(PanelFrame& f);
void draw_price_axis(PanelFrame& f);
void draw_crosshair(PanelFrame& f);
// The crosshair's price and time badges, over the axes drawn after the crosshair's lines.
void draw_crosshair_badges(PanelFrame& f);

}  // namespace korvane::chart
