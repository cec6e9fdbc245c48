// Triangles on the price pane where the sweep detector saw an aggressive run through several
// price levels: up from the top for buys, down from the bottom for sells, sized by class.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-core/chart_types/sweep_detector.h"

namespace korvane::chart {

struct PanelFrame;

struct SweepMarker {
  float x = 0, apex_y = 0, half = 0;
  std::uint8_t alpha = 0;
  bool buy = false;
  const chart_types::SweepEvent* sweep = nullptr;
};
// The markers of the sweeps that fall on a visible bar.
std::vector<SweepMarker> sweep_markers(const std::deque<chart_types::SweepEvent>& sweeps,
                                       std::span<const std::int64_t> times, const ChartViewport& v, Rect plot);

void draw_sweep_markers(PanelFrame& f);

}  // namespace korvane::chart
