/*
 * Formats one bar's prices and volume and draws them as a single row, moving x along after each
 * item.
 */
#include "korvane-app/chart/ohlcv_legend.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/panel_frame.h"

namespace korvane::chart {

std::array<std::string, 5> ohlcv_value_texts(float open, float high, float low, float close, float volume,
                                             bool volume_available) {
  return {format_price(open), format_price(high), format_price(low), format_price(close),
          volume_available ? format_legend_volume(volume) : std::string("N/A")};
}

float draw_ohlcv_values(ImDrawList* dl, float x, float y, float open, float high, float low, float close, float volume,
                        bool volume_available, const OhlcvColours& c) {
  const std::array<std::string, 5> v = ohlcv_value_texts(open, high, low, close, volume, volume_available);
  // The lambda captures x by reference, so each item starts where the last one ended and the final
  // x is the return value.
  auto item = [&](const char* label, const std::string& value, std::uint32_t colour) {
    draw_text_anchored(dl, 10.5f, x, y, c.muted, label, 0.0f, 0.0f);
    draw_text_anchored(dl, 10.5f, x + 11.0f, y, colour, value, 0.0f, 0.0f);
    // The width is estimated at 6.2 points per byte, not measured: a six-character value moves x
    // by 11 + 37.2 + 8 = 56.2.
    x = x + 11.0f + 6.2f * static_cast<float>(value.size()) + 8.0f;
  };
  item("O ", v[0], c.value);
  item("H ", v[1], c.value);
  item("L ", v[2], c.value);
  // An unchanged bar, with close equal to open, takes the bull colour.
  item("C ", v[3], open <= close ? c.bull : c.bear);
  item("V ", v[4], c.muted);
  return x;
}

}  // namespace korvane::chart
