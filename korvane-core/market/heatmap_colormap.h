// Colour maps of the order-book heatmap: intensity in [0, 1] to a packed RGB colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane::market {

enum class HeatmapColormap : std::uint8_t {
  Korvane = 0,
  Viridis = 1,
  Plasma = 2,
  Inferno = 3,
  Magma = 4,
  Hot = 5,
  Cool = 6,
  Grayscale = 7,
  Jet = 8,
};

// Name, also the JSON string.
std::string_view heatmap_colormap_name(HeatmapColormap m);

// Red in bits 0-7, green 8-15, blue 16-23; alpha bits left 0 for the caller.
std::uint32_t colormap_sample(HeatmapColormap colormap, float x);

}  // namespace korvane::market
