#pragma once
// The chart panel's side of drawing: per frame, the symbol switch and re-anchoring of the
// drawings, keyboard and pointer input (placing, selecting, dragging), the cached painting,
// the pointer feedback (preview, placed points, hint, magnet mark), the off-screen counts,
// the drawing sidebar, the floating drawing toolbar and its windows.

#include <cstdint>
#include <span>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart::drawing_tools {

// Swaps the drawings with the per-symbol store when the chart's symbol changed (each frame
// does, before anything else of the drawings).
void follow_chart_symbol(ChartWindowState& w);

// Runs after draw_chart_panel for the same chart in the same window.
void chart_drawings_frame(ChartWindowState& w, const ChartPanelContext& ctx, std::uint32_t chart_id,
                          ui::ThemeColors& theme);

// Bars months apart: a live bar appended to a stale series (the start-up placeholder before the
// history arrives). Moments inside such a hole have no bars to follow, and re-anchoring through
// it would bend the extents of fans, squares, ellipses and cycles for good, so the drawings wait
// for the real series.
bool series_has_hole(std::span<const std::int64_t> times);

// The drawing tools' columns of a candle series.
drawing::SeriesColumns series_columns(const market::CandleSeries& s);

}  // namespace korvane::chart::drawing_tools
