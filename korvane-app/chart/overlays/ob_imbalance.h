// The order-book imbalance indicator: per bar, how much resting bid size outweighs ask size
// in a band around the mid price, averaged over the depth snapshots inside the bar.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-core/market/heatmap.h"

namespace korvane::chart {

// One value per bar (bar open times `times`, bar duration bar_ms): the mean imbalance of the
// snapshots inside the bar, NaN for bars without one.
std::vector<float> ob_imbalance_values(std::span<const market::HeatmapColumn> columns,
                                       std::span<const std::int64_t> times, std::int64_t bar_ms, float percentile);

// The imbalance of one snapshot, or nothing when it has no usable mid price or row height.
std::optional<float> ob_imbalance_of(const market::HeatmapColumn& c, float band);

// "Orderbook Depth 5%", then the last visible value when there is one.
std::string ob_imbalance_legend(float percentile, std::optional<float> last, ui::Language lang);

// The plot label beside the last value: "OB Imbalance 0.25".
std::string ob_imbalance_plot_label(float last, ui::Language lang);

}  // namespace korvane::chart
