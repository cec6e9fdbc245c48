// What the chart keeps between frames for the layers drawn over and below its price pane:
// the indicator list with its computed outputs and painted shapes, the legend's state and the
// order-book imbalance series. Held by the chart's view state.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvane-app/chart/overlays/footprint_overlay.h"
#include "korvane-app/state/chart_indicator.h"
#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/indicators/indicator.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/market/candle_series.h"
#include "korvane-renderer/bake.h"

namespace korvane::app {
class CustomOverlayCache;
}
namespace korvane::chart_types {
struct VolumeProfile;
struct TpoSession;
}  // namespace korvane::chart_types

namespace korvane::chart {

// One painted line of an indicator: an open polyline (two points for a segment).
struct PaintedLine {
  std::vector<float> xy;  // x0, y0, x1, y1, ...
  float width = 1.0f;
  kit::Color color;  // held (premultiplied)
  friend bool operator==(const PaintedLine&, const PaintedLine&) = default;
};

struct IndicatorPaintEntry {
  std::vector<PaintedLine> lines;
  std::uint64_t key = 0;  // 0: nothing painted yet
};

struct ObImbalanceEntry {
  std::int64_t computed_at = 0;
  std::vector<float> values;
};

struct LegendHitRow {
  std::uint32_t indicator_id = 0;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

struct VpvrKey {
  std::uint64_t bars = 0, change_count = 0, first = 0, end = 0, settings = 0;
  std::int64_t last_time = 0;
  friend bool operator==(const VpvrKey&, const VpvrKey&) = default;
};

// An overlay's bars as the feed fills them.
struct OverlaySeries {
  std::mutex mutex;
  market::CandleSeries series;
};

// Another symbol compared on the price pane.
struct ComparisonOverlay {
  std::string symbol;
  std::shared_ptr<OverlaySeries> series;  // null until its first history arrives
  std::uint32_t id = 0;
  bool loading = false;
  bool line_over_chart = true;  // false: "Compare (both lines)"
};

// An overlay's closes by bar time, with the change counter of the series they came from.
struct OverlayValues {
  std::uint64_t change_count = 0;
  std::shared_ptr<const std::unordered_map<std::int64_t, float>> values;
};
using OverlayCacheKey = std::pair<std::string, std::string>;  // symbol, timeframe

// The heatmap image of the last frame with what it was built from.
struct HeatmapImageState;

struct HeatmapImageCache {
  std::shared_ptr<renderer::HeatmapImage> image;
  std::uint64_t revision = 0, settings_hash = 0;
  float price_min = 0, price_max = 0, width_key = 0;
  std::int64_t from = 0, to = 0, column_ms = 1;
  std::size_t column_count = 0;
  float mid = 0;
  std::shared_ptr<HeatmapImageState> state;  // what the image was made of: new columns cost only themselves
};

struct TpoKey {
  std::uint64_t bars = 0;
  std::int64_t last_time = 0;
  std::uint64_t first = 0, end = 0, fingerprint = 0;
  std::uint64_t change_count = 0;  // the forming bar's trades show at once
  friend bool operator==(const TpoKey&, const TpoKey&) = default;
};

// Progress of the footprint history download.
struct FootprintProgressState {
  std::uint32_t done = 0, total = 0, retries = 0;
};

struct ChartStudies {
  std::map<std::uint32_t, indicators::IndicatorCacheSlot> indicator_outputs;
  std::map<std::uint32_t, IndicatorPaintEntry> indicator_paint_cache;
  std::map<std::uint32_t, ObImbalanceEntry> ob_imbalance_cache;
  std::vector<ComparisonOverlay> overlays;
  std::vector<std::uint32_t> overlay_fetch_queue;
  std::map<OverlayCacheKey, OverlayValues> overlay_value_cache;
  bool symbol_picker_open = false, symbol_picker_adds_overlay = false;
  bool show_legend = true;
  std::optional<std::uint32_t> selected_indicator;
  std::vector<LegendHitRow> legend_hit_rows;
  // How far right the legend block reached in the last frame that drew it (x, screen): level
  // tags drawn before it keep out of its rows.
  float legend_right = 0.0f;
  bool vpvr_enabled = false;
  std::optional<chart_types::VpvrSettings> vpvr_settings;
  std::shared_ptr<const chart_types::VolumeProfile> vpvr_profile;
  VpvrKey vpvr_key;
  chart_types::FootprintSettings footprint_settings;
  float footprint_tick_size = 1.0f;
  bool footprint_history_loading = false;
  FootprintProgressState footprint_progress;
  std::optional<std::string> footprint_status;  // the last footprint history failure
  FootprintRenderCache footprint_cache;
  bool tpo_enabled = false;
  std::optional<chart_types::TpoSettings> tpo_settings;
  std::shared_ptr<const std::vector<chart_types::TpoSession>> tpo_profiles;
  TpoKey tpo_key;
  chart_types::HeatmapSettings heatmap_settings;
  std::optional<HeatmapImageCache> heatmap_image;
  std::uint32_t price_indicator_us = 0;  // frame statistics: saturating sum
  // The pinned scripts' last results on this chart, made off the GUI thread.
  std::shared_ptr<app::CustomOverlayCache> custom_overlays;
  std::uint32_t custom_indicator_us = 0;  // frame statistics: saturating sum
};

}  // namespace korvane::chart
