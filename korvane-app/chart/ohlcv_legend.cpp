#include "korvane-app/chart/ohlcv_legend.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/panel_frame.h"

namespace korvane::chart {

float draw_ohlcv_legend(ImDrawList* dl, float x, float y, float open, float high, float low, float close, float volume,
                        bool volume_available, const OhlcvColours& c, int price_decimals) {
  auto price = [&](float v) {
    return price_decimals < 0 ? format_price(v) : fmt::format("{:.{}f}", v, std::min(price_decimals, 10));
  };
  auto item = [&](const char* label, const std::string& value, std::uint32_t colour) {
    draw_text_anchored(dl, 10.5f, x, y, c.muted, label, 0.0f, 0.0f);
    draw_text_anchored(dl, 10.5f, x + 11.0f, y, colour, value, 0.0f, 0.0f);
    x = x + 11.0f + 6.2f * static_cast<float>(value.size()) + 8.0f;
  };
  item("O ", price(open), c.value);
  item("H ", price(high), c.value);
  item("L ", price(low), c.value);
  item("C ", price(close), open <= close ? c.bull : c.bear);
  item("V ", volume_available ? format_legend_volume(volume) : std::string("N/A"), c.muted);
  return x;
}

}  // namespace korvane::chart
