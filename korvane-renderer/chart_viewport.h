// A chart's horizontal window onto its bars and the main pane's price range. A plain value:
// the renderer reads it by copy, the chart panel drives it (korvane-app/chart/viewport.h).
#pragma once

#include <cstdint>

namespace korvane::renderer {

struct ChartViewport {
  std::uint64_t first_index = 0;
  std::uint64_t visible_count = 200;
  std::uint64_t total = 0;
  std::uint64_t right_margin = 20;
  double frac_offset = 0.0;  // 0 .. 0.999999999
  float price_min = 0.0f;
  float price_max = 1.0f;
  float width = 1200.0f;     // points
  float height = 700.0f;     // points
  float bar_spacing = 8.0f;  // points per bar slot, 1 .. 512
  float volume_fraction = 0.18f;
  bool auto_scale = true;
  bool volume_overlay = true;

  friend bool operator==(const ChartViewport&, const ChartViewport&) = default;
};

inline constexpr double kFracEpsilon = 2.220446049250313e-16;

// Scroll position in bar slots.
inline double viewport_position(const ChartViewport& v) { return static_cast<double>(v.first_index) + v.frac_offset; }

// Share of the height that prices use (the rest is the volume band).
inline float price_area_fraction(const ChartViewport& v) {
  return v.volume_overlay && v.volume_fraction > 0.0f ? 1.0f - v.volume_fraction : 1.0f;
}

// One past the last visible bar: the partly shown slot counts when the view sits between bars.
inline std::uint64_t visible_end(const ChartViewport& v, std::uint64_t series_len) {
  std::uint64_t e = v.frac_offset > kFracEpsilon ? 1 : 0;
  std::uint64_t end = v.first_index + v.visible_count + e;
  if (end < v.first_index) end = UINT64_MAX;
  if (end > v.total) end = v.total;
  if (end > series_len) end = series_len;
  return end;
}

}  // namespace korvane::renderer
