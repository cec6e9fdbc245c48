// The live per-chart fields that the chart panel drives each frame: view, pointer, link and
// upkeep state. Held by the application's chart state (one per chart id) and handed to
// draw_chart_panel; nothing here is written to disk by the panel itself.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "korvane-app/chart/overlays/overlay_state.h"
#include "korvane-app/state/chart_indicator.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/market/timeframe.h"
#include "korvane-renderer/chart_viewport.h"

namespace korvane::chart {

using renderer::ChartViewport;

struct Point {
  float x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
  bool contains(Point p) const { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Asset classes of the per-class chart preferences; 6 marks a chart not yet classified.
enum class AssetClass : std::uint8_t { Crypto = 0, StockEtf = 1, Index = 2, Forex = 3, Commodity = 4, Unknown = 5 };
inline constexpr std::uint8_t kAssetClassUnclassified = 6;

struct AssetClassChartPrefs {
  bool prepost_market = false;
  bool prepost_highlight = true;
  kit::Color prepost_highlight_color{255, 196, 80, 60};  // straight RGBA
  bool continuous_session = true;
  friend bool operator==(const AssetClassChartPrefs&, const AssetClassChartPrefs&) = default;
};
using AssetClassPrefsMap = std::map<AssetClass, AssetClassChartPrefs>;

using state::SyncOptions;

using chart_types::IndicatorPaneState;

using state::IndicatorLayout;

// The pane selection and total height that go with a layout in a chart.
struct PaneUi {
  std::optional<std::uint32_t> selected_pane;
  float osc_pane_h = 0;
  std::optional<std::uint32_t> settings_indicator;
};

struct ContextMenuRequest {
  Point anchor;
  std::uint8_t kind = 0;        // 0 chart, 1 legend row, 2 drawing, 3 order line
  std::uint32_t indicator = 0;  // kind 1
  kit::Uuid id;                 // kind 2: the drawing; kind 3: the order
};

// The saved fields (symbol, timeframe, chart type, layout, link, display switches) come from
// the record it is built on.
struct ChartViewState : state::ChartViewRecord {
  ChartViewport viewport;
  bool initial_fit_done = false;
  bool show_drawing_sidebar = true;

  std::uint8_t asset_class = kAssetClassUnclassified;
  AssetClassChartPrefs prefs;  // this chart's copy of its class's preferences

  std::optional<std::tuple<std::uint64_t, std::int64_t, std::int64_t>> series_identity;
  std::optional<std::int64_t> goto_time_request;
  // Moments to bring into view once the chart has its bars: an alert's fire time, a headline's.
  std::optional<std::int64_t> pending_jump_ms, pending_focus_time;
  // The oldest bar's time when a jump last asked for older history.
  std::optional<std::int64_t> jump_asked_oldest;
  bool history_request = false, history_loading = false, history_exhausted = false;
  std::optional<std::string> error_message;
  bool fullscreen_toggle_request = false;

  PaneUi pane_ui;
  bool indicator_settings_requested = false;
  bool any_popup_open = false;  // one of the chart's own popups or dialogs is showing

  // Pointer state.
  std::optional<Point> hover_pos;
  std::optional<Point> pan_anchor;
  float pan_velocity = 0;
  std::optional<ContextMenuRequest> context_menu;
  std::optional<double> context_price;

  // Quick alert popup fields (filled by a Shift+click on the price axis).
  bool alert_popup_open = false, alert_popup_below = false;
  std::string alert_price_text;
  std::optional<Point> alert_popup_anchor;

  // Comparison overlays: how many, and whether one asks for the main series as a line.
  std::size_t overlay_count = 0;
  bool compare_line_mode = false;

  // Heatmap view anchor (0 = never fitted).
  std::uint64_t heatmap_anchor_visible = 0;
  double heatmap_anchor_right = 0;
  bool heatmap_auto_fit = false, heatmap_fit_pending = true;
  float spacing_before_heatmap = 8.0f;  // the heatmap fits its own spacing; leaving it restores this

  // Linking (the group and what it shares are saved).
  std::optional<std::optional<std::uint8_t>> pending_link_group;  // join g, or leave
  std::optional<std::pair<double, float>> linked_crosshair;

  // Indicators, legend and the caches of the layers over and below the price pane.
  ChartStudies studies;

  // Time spent drawing the indicators and the overlays since the frame profile last took it.
  std::chrono::nanoseconds indicators_time{0}, overlays_time{0};
};

// Switches the timeframe: resets the spacing and view, follows the newest bar and asks for
// history again. Nothing happens when the timeframe is unchanged.
void set_chart_timeframe(ChartViewState& st, market::Timeframe tf);
// Switches the chart type; Footprint shows at most 40 bars keeping the right edge.
void set_chart_type(ChartViewState& st, std::uint8_t type);

}  // namespace korvane::chart
