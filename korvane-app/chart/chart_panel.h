// One chart tab for one frame: layout, data and view upkeep, pointer input, the GPU hand-off of
// the baked chart image, crosshair, axes and link-group sync. A window function over a small
// context: it never sees the application object. The tab viewer calls it for every visible
// chart tab; GL work is only requested (ctx.bakes) and runs after ImGui::Render.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/linked_sync.h"
#include "korvane-app/chart/time_labels.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-renderer/bake.h"

namespace korvane::ui {
struct ThemeColors;
}
namespace korvane::trading {
struct SimAccount;
}
namespace korvane::chart_types {
struct LiveFootprint;
struct SweepEvent;
}  // namespace korvane::chart_types

namespace korvane::chart {

// The visible time window of a heatmap chart and the duration of one of its columns.
struct HeatmapWindow {
  std::int64_t from_ms = 0, to_ms = 0, column_ms = 0;
};

// Runs a function on a symbol's depth history (its heatmap buffer) under the buffer's lock.
using DepthHistoryReader = std::function<void(const std::function<void(const market::HeatmapBuffer&)>&)>;

// The UI language comes from the GUI context (ui::current_language), as for every window.
struct ChartPanelContext {
  const ui::ThemeColors* theme = nullptr;  // required
  DisplayTimeZone time_zone;
  float pixels_per_point = 1.0f;
  std::int64_t now_unix_ms = 0;
  std::int64_t now_mono_ms = 0;
  // This chart's display series of the frame (display_series_snapshot); null counts as empty.
  std::shared_ptr<const market::CandleSeries> series;
  std::int64_t heatmap_span_ms = 0;             // span of the symbol's depth history, 0 when none
  std::optional<HeatmapWindow> heatmap_window;  // heatmap charts: labels the time axis
  std::optional<double> quote_last;             // the last price of the symbol's quote, when one is held
  // The TPO sessions of the chart ([first, end) bar ranges) while its TPO study is on.
  std::span<const std::pair<std::uint64_t, std::uint64_t>> tpo_sessions;
  AssetClassPrefsMap* asset_prefs = nullptr;
  LinkContext link;
  // The GPU: texture names for the images, and the list the shell bakes after ImGui::Render.
  // Both null when the program runs without one (background and watermark only).
  const renderer::ChartRenderer* renderer = nullptr;
  std::vector<renderer::ChartPaintCallback>* bakes = nullptr;
  std::vector<renderer::HeatmapPaintCallback>* heatmap_uploads = nullptr;
  // Heatmap charts: the symbol's depth snapshots of a time window, copied under the buffer's
  // lock, and the buffer's revision. Empty when the symbol has no depth history.
  std::function<std::vector<market::HeatmapColumn>(std::int64_t from_ms, std::int64_t to_ms)> heatmap_snapshots;
  std::uint64_t heatmap_revision = 0;
  // Heatmap charts: the symbol's depth history, empty when the symbol has none. With it the panel
  // works out the span, the time window and the auto-scale range itself and shows the depth table.
  DepthHistoryReader read_depth_history;
  // Footprint charts: the chart's footprint bars, held under their lock for the frame.
  const chart_types::LiveFootprint* footprint = nullptr;
  // The chart's detected sweeps (its sweep detector's events), drawn as markers.
  const std::deque<chart_types::SweepEvent>* sweeps = nullptr;
  bool is_fullscreen = false;
  // Price tags of order and alert lines from the previous frame: no price badge over them.
  std::span<const Rect> line_label_rects;
  // What a right click may land on besides the chart: a working order's line of the paper account,
  // the drawing under the pointer (last frame's hover) or the selected one. The floating drawing
  // toolbar takes its own clicks.
  const trading::SimAccount* account = nullptr;
  std::optional<kit::Uuid> hovered_drawing, selected_drawing;
  std::optional<Rect> floating_toolbar_rect;

  // Results of the frame.
  std::optional<int> repaint_after_ms;        // earliest repaint asked for
  bool toggle_fullscreen = false;             // the chart asked to enter or leave full screen
  bool series_changed = false;                // new series identity: re-anchor drawings, drop caches
  bool jump_before_history = false;           // a jump landed on the oldest bar: no history back to it
  std::optional<std::string> pending_symbol;  // a joined link group's symbol, to switch to
  // Where the drawings and the drawing sidebar go this frame (absent when the chart was not laid out).
  std::optional<Rect> plot_rect;
  std::optional<Rect> sidebar_rect;
};

// Draws the chart; a missing chart (null state) is logged and draws nothing.
void draw_chart_panel(ChartPanelContext& ctx, std::uint32_t chart_id, ChartViewState* state);

// Whether the chart leaves the pointer alone this frame: one of its popups or any GUI popup is
// open, or the pointer is over another window.
bool chart_input_gated(const ChartViewState& st);

// The interaction id of a chart's plot: the chart id hashed alone, stable across frames.
std::uint32_t chart_interaction_id(std::uint32_t chart_id);

}  // namespace korvane::chart
