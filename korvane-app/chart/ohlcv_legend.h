// The OHLCV row of the main pane's legend for the bar under the crosshair.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct ImDrawList;

namespace korvane::chart {

struct OhlcvColours {
  std::uint32_t value, muted, bull, bear;  // GUI colours
};

// "O", "H", "L", "C" with format_price, then "V" (or "N/A" without volume data). Returns the x
// after the row.
float draw_ohlcv_values(ImDrawList* dl, float x, float y, float open, float high, float low, float close, float volume,
                        bool volume_available, const OhlcvColours& colours);
// The row's value texts in order: open, high, low, close, volume.
std::array<std::string, 5> ohlcv_value_texts(float open, float high, float low, float close, float volume,
                                             bool volume_available);

}  // namespace korvane::chart
