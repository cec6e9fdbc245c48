// The OHLCV row of the main pane's legend for the bar under the crosshair.
#pragma once

#include <cstdint>

struct ImDrawList;

namespace korvane::chart {

struct OhlcvColours {
  std::uint32_t value, muted, bull, bear;  // GUI colours
};

// "O", "H", "L", "C" with the instrument's price decimals (format_price's by magnitude when
// negative), then "V" (or "N/A" without volume data). Returns the x after the row.
float draw_ohlcv_legend(ImDrawList* dl, float x, float y, float open, float high, float low, float close, float volume,
                        bool volume_available, const OhlcvColours& colours, int price_decimals = -1);

}  // namespace korvane::chart
