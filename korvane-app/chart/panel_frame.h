// What the steps of one chart frame share (internal to the chart panel).
#pragma once

#include <cstdint>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/layout.h"

struct ImDrawList;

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

void handle_chart_input(PanelFrame& f);
void draw_time_axis(PanelFrame& f);
void draw_price_axis(PanelFrame& f);
void draw_crosshair(PanelFrame& f);

}  // namespace korvane::chart
