// The heatmap chart's image in the panel: rebuilt from the symbol's depth snapshots only when
// the buffer, the price range, the width, the window or the colours changed; uploaded by the
// GPU step after the frame and drawn over the price area; a status text in its place when no
// image can be made.
#pragma once

#include <cstdint>
#include <string>

#include "korvane-core/chart_types/study_settings.h"

namespace korvane::chart {

struct PanelFrame;

// The heatmap legend line: colour map, columns, interval, the span of the columns ("45s",
// "1.5m", "2.0h") and, when the window is much wider than that span, a warning.
std::string heatmap_legend_text(const chart_types::HeatmapSettings& s, std::uint64_t columns, std::int64_t interval_ms,
                                std::int64_t window_ms);

void draw_heatmap_layer(PanelFrame& f);

}  // namespace korvane::chart
