#pragma once
// A chart view in which pointer points map back to chart points exactly: 8 points per bar and
// per price unit over prices 0..128, so that (i, p) lies at (8 i + 4, 1024 - 8 p).

#include "korvane-app/drawing/geometry.h"

namespace korvane::drawing::testing {

inline ChartViewport exact_view() {
  ChartViewport v;
  v.first_index = 0;
  v.frac_offset = 0;
  v.visible_count = 100;
  v.bar_spacing = 8;
  v.price_min = 0;
  v.price_max = 128;
  v.height = 1024;
  v.volume_overlay = false;
  return v;
}

inline ScreenPoint exact_point(double i, float p) { return {static_cast<float>(8 * i + 4), 1024 - 8 * p}; }

}  // namespace korvane::drawing::testing
