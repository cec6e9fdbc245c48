// Footprint cells: per visible bar and price row the bought and sold volume, graded by volume,
// with imbalance and point-of-control highlights, the bar's candle, a totals line and status
// texts while data is missing. Rows, texts and maxima are cached per bar.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/chart_types/footprint_settings.h"
#include "korvane-core/kit/color.h"

namespace korvane::chart {

struct PanelFrame;

struct FootprintCellRow {
  std::string buy_text, sell_text, delta_text, total_text;
  float buy = 0, sell = 0, price = 0;
  bool is_poc = false;
};

struct FootprintCacheEntry {
  std::vector<FootprintCellRow> rows;
  std::uint64_t level_count = 0, group = 0;
  float total_buy = 0, total_sell = 0, poc = 0, tick = 0;
  float max_total = 0.000001f;
  std::string buy_text, sell_text, delta_text;
};

using FootprintRenderCache = std::map<std::int64_t, FootprintCacheEntry>;  // by bar time, at most 200

// The bar's entry, rebuilt when its totals, poc, level count, tick or group factor changed. The
// cache keeps at most `cap` entries (the frame passes at least its visible bars + 1).
const FootprintCacheEntry& footprint_cache_prepare(FootprintRenderCache& cache, const chart_types::FootprintBar& bar,
                                                   float tick, std::uint64_t group, std::size_t cap = 200);
kit::Color footprint_cell_color(chart_types::FpColor c, float t, bool gradient);
// Runs of at least n true flags kept, all others cleared.
std::vector<bool> stacked_imbalance_runs(const std::vector<bool>& flags, std::uint32_t n);
// Buy and sell imbalance flags of the rows, before the run filter.
std::pair<std::vector<bool>, std::vector<bool>> footprint_imbalances(const std::vector<FootprintCellRow>& rows,
                                                                     const chart_types::FootprintSettings& s);
// "+1.2K" / "-350" / "0".
std::string format_signed_compact(float x);

void draw_footprint_overlay(PanelFrame& f);

}  // namespace korvane::chart
