// The order-book heatmap as an image: one column per depth snapshot of the visible window
// (gaps filled with copies), one row per price bucket of the visible range, each cell coloured
// by the liquidity resting in it. Pure: the panel copies the snapshots under the buffer's lock
// and builds the image from the copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-renderer/bake.h"

namespace korvane::chart {

// Hash of the settings that change the image's colours.
std::uint64_t heatmap_settings_hash(const chart_types::HeatmapSettings& s);

// Copies of the earlier snapshot across gaps longer than three steps, at most 32 per gap.
std::vector<market::HeatmapColumn> fill_heatmap_gaps(std::span<const market::HeatmapColumn> columns, std::int64_t step);

struct HeatmapImageInput {
  std::int64_t from = 0, to = 0, step = 1;
  float price_min = 0, price_max = 1;
  float plot_width = 1;
};

struct HeatmapImageBuilt {
  std::shared_ptr<renderer::HeatmapImage> image;
  std::size_t column_count = 0;
  float mid = 0;                 // of the newest column
  std::int64_t column_ms = 1;    // median spacing of the columns
};

inline constexpr const char* kHeatmapNoSnapshots = "Order-book heatmap \u2014 no snapshots in visible range";
inline constexpr const char* kHeatmapNoLiquidity = "Order-book heatmap \u2014 no visible liquidity in current price range";

// The image, or the status text that takes its place. `reuse` donates its bytes when given.
std::variant<HeatmapImageBuilt, std::string> build_heatmap_image(std::span<const market::HeatmapColumn> snapshots,
                                                                 const chart_types::HeatmapSettings& s,
                                                                 const HeatmapImageInput& in,
                                                                 std::shared_ptr<renderer::HeatmapImage> reuse = {});

}  // namespace korvane::chart
