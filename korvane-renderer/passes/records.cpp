/*
 * Turns the visible bars of a candle series, or the grid of a viewport, into records for the chart
 * passes. The span 0 to 1 covers the pane on both axes, with y growing downwards. The fills take a
 * Frame from the viewport and map through x_of and y_of, except that the OHLC fill does its own
 * mapping to round to whole points. Every fill clears its list first, so an empty window leaves
 * nothing from the last bake.
 */
#include "korvane-renderer/passes/records.h"

#include <algorithm>
#include <cmath>

namespace korvane::renderer {

namespace {

struct Frame {
  double pos;
  float a;      // price-area fraction
  float range;  // price_max - price_min
  float pmin;
  float point;  // one point vertically, in pane units
  float slot;   // bar slot width, in pane units
  double spacing_over_width;
  std::uint64_t first, end;
};

Frame frame_of(const ChartViewport& v, std::uint64_t len) {
  Frame f;
  f.pos = viewport_position(v);
  f.a = price_area_fraction(v);
  f.range = v.price_max - v.price_min;
  f.pmin = v.price_min;
  f.point = 1.0f / (v.height > 0.0f ? v.height : 1.0f);
  float w = v.width > 0.0f ? v.width : 1.0f;
  f.slot = v.bar_spacing / w;
  f.spacing_over_width = static_cast<double>(v.bar_spacing) / static_cast<double>(w);
  f.first = v.first_index;
  f.end = visible_end(v, len);
  return f;
}

// With prices 100 to 200 and a = 0.82, price 150 lands at 0.41. A flat range would divide by zero,
// so every price then goes to the middle.
inline float y_of(const Frame& f, float p) {
  if (f.range == 0.0f) return 0.5f * f.a;
  return (1.0f - (p - f.pmin) / f.range) * f.a;
}

// The position is subtracted in double because a float loses half slots at high indexes. Bar 1002
// at position 1000.25, with 8 points per bar and width 800, gives 2.25 * 0.01 = 0.0225.
inline float x_of(const Frame& f, std::uint64_t i) {
  return static_cast<float>((static_cast<double>(i) + 0.5 - f.pos) * f.spacing_over_width);
}

// min(max(x, lo), hi) that never traps on NaN or lo > hi.
inline float clamp_soft(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

}  // namespace

float pane_price_y(const ChartViewport& v, float price) { return y_of(frame_of(v, 0), price); }

void fill_candle_records(std::vector<CandleVtx>& out, const market::CandleSeries& s, const ChartViewport& v,
                         const CandleColors& rising, const CandleColors& falling, bool minute_coloring,
                         std::int64_t expected_gap_ms) {
  out.clear();
  Frame f = frame_of(v, s.size());
  if (f.first >= f.end) return;
  out.reserve(f.end - f.first);
  const float half = 0.5f * f.point;
  for (std::uint64_t i = f.first; i < f.end; ++i) {
    float oy = y_of(f, s.open[i]);
    float cy = y_of(f, s.close[i]);
    // A body thinner than one point is widened to one point around its middle so that it stays
    // visible.
    if (std::fabs(cy - oy) < f.point) {
      float m = (oy + cy) * 0.5f;
      oy = m - half;
      cy = m + half;
    }
    float hy = f.range != 0.0f ? y_of(f, s.high[i]) : 0.5f * f.a;
    float ly = f.range != 0.0f ? y_of(f, s.low[i]) : 0.5f * f.a;
    // The widened body counts towards the extremes, so the wick span encloses it.
    float top = std::min({oy, cy, hy});
    float bottom = std::max({oy, cy, ly});
    if (bottom - top < f.point) {
      float m = (top + bottom) * 0.5f;
      top = m - half;
      bottom = m + half;
    }
    bool up = s.close[i] >= s.open[i];
    // With a gap of 60000 ms, a bar exactly one minute after its predecessor is coloured by close
    // against close. The first bar and bars after a hole keep the open-to-close colour.
    if (minute_coloring && i > 0 && s.time[i] - s.time[i - 1] == expected_gap_ms) up = s.close[i] >= s.close[i - 1];
    const CandleColors& c = up ? rising : falling;
    out.push_back(CandleVtx{x_of(f, i), oy, top, bottom, cy, f.slot, cy < oy ? 1.0f : 0.0f, v.width, v.height, c.body,
                            c.border, c.wick});
  }
}

void fill_histogram_records(std::vector<CandleVtx>& out, const market::CandleSeries& s, const ChartViewport& v,
                            float base_price, const CandleColors& rising, const CandleColors& falling) {
  out.clear();
  Frame f = frame_of(v, s.size());
  if (f.first >= f.end) return;
  out.reserve(f.end - f.first);
  for (std::uint64_t i = f.first; i < f.end; ++i) {
    float cy = y_of(f, s.close[i]);
    float by = y_of(f, base_price);
    float oy;
    if (std::fabs(cy - by) < f.point) {
      float m = (cy + by) * 0.5f;
      oy = m - 0.5f * f.point;
      cy = m + 0.5f * f.point;
    } else {
      oy = by;
    }
    bool up = i == 0 || s.close[i] >= s.close[i - 1];
    const CandleColors& c = up ? rising : falling;
    out.push_back(CandleVtx{x_of(f, i), oy, std::min(oy, cy), std::max(oy, cy), cy, f.slot, cy < oy ? 1.0f : 0.0f,
                            v.width, v.height, c.body, c.border, c.wick});
  }
}

void fill_volume_records(std::vector<VolumeVtx>& out, const market::CandleSeries& s, const ChartViewport& v) {
  out.clear();
  if (!v.volume_overlay || !(v.volume_fraction > 0.0f)) return;
  Frame f = frame_of(v, s.size());
  if (f.first >= f.end) return;
  float maxv = 0.0f;
  for (std::uint64_t i = f.first; i < f.end; ++i)
    if (!std::isnan(s.volume[i])) maxv = std::max(maxv, s.volume[i]);
  if (maxv == 0.0f) return;
  // With a fraction of 0.18, j is 0.825 and k is 0.175: the largest volume reaches up to 0.825,
  // half of it to 0.9125, and zero sits at the bottom edge, 1.
  const float j = 1.0f - v.volume_fraction + 0.005f;
  const float k = std::max(v.volume_fraction - 0.005f, 0.0f);
  out.reserve(f.end - f.first);
  for (std::uint64_t i = f.first; i < f.end; ++i) {
    float top = (1.0f - s.volume[i] / maxv) * k + j;
    out.push_back(VolumeVtx{x_of(f, i), top, 1.0f, f.slot, s.open[i] <= s.close[i] ? 1.0f : 0.0f, 0, 0, 0});
  }
}

void fill_ohlc_records(std::vector<OhlcVtx>& out, const market::CandleSeries& s, const ChartViewport& v) {
  out.clear();
  Frame f = frame_of(v, s.size());
  if (f.first >= f.end) return;
  const float W = std::max(v.width, 1.0f);
  const float H = std::max(v.height, 1.0f);
  const float sp = v.bar_spacing;
  const float stem = std::clamp(0.08f * sp, 0.5f, 1.5f);
  const float tick_w = std::max(0.34f * sp, 0.5f);
  const float tick_h = std::max(stem, 1.0f);
  const float area = v.height * f.a;
  auto Y = [&](float p) {
    if (f.range == 0.0f) return std::round(0.5f * area);
    return std::round((1.0f - (p - f.pmin) / f.range) * area);
  };
  out.reserve(f.end - f.first);
  for (std::uint64_t i = f.first; i < f.end; ++i) {
    float hy = Y(s.high[i]) + 0.5f, ly = Y(s.low[i]) + 0.5f;
    float oy = Y(s.open[i]) + 0.5f, cy = Y(s.close[i]) + 0.5f;
    if (s.high[i] != s.low[i]) {
      if (hy > ly) std::swap(hy, ly);
      // Distinct prices that round to one row get one point of height: 120.5 twice becomes 120 and
      // 121.
      if (ly - hy < 1.0f) {
        float m = (hy + ly) * 0.5f;
        hy = m - 0.5f;
        ly = m + 0.5f;
      }
    }
    bool up = s.close[i] >= s.open[i];
    // Open and close are parted the same way, the open of a rising bar going below; the clamps
    // then pull both back within the stem.
    if (s.close[i] != s.open[i] && std::fabs(oy - cy) < 1.0f) {
      float m = (oy + cy) * 0.5f;
      oy = up ? m + 0.5f : m - 0.5f;
      cy = up ? m - 0.5f : m + 0.5f;
    }
    oy = clamp_soft(oy, hy, ly);
    cy = clamp_soft(cy, hy, ly);
    float x = std::round(static_cast<float>((static_cast<double>(i) + 0.5 - f.pos) * sp)) + 0.5f;
    out.push_back(OhlcVtx{x / W, oy / H, hy / H, ly / H, cy / H, tick_w / W, tick_h / H, stem / W, up ? 1.0f : 0.0f});
  }
}

void fill_line_records(std::vector<LineVtx>& out, const market::CandleSeries& s, const ChartViewport& v,
                       LineFill mode) {
  out.clear();
  Frame f = frame_of(v, s.size());
  if (!(f.first + 1 < f.end)) return;
  // The baseline is the middle of the price area in Baseline mode or for a flat range, else its
  // bottom.
  float baseline = (mode == LineFill::Baseline || f.range == 0.0f) ? 0.5f * f.a : f.a;
  // n bars give n - 1 segments, each starting at the exact end of the one before.
  out.reserve(f.end - f.first - 1);
  float x0 = x_of(f, f.first), y0 = y_of(f, s.close[f.first]);
  for (std::uint64_t i = f.first; i + 1 < f.end; ++i) {
    float x1 = x_of(f, i + 1), y1 = y_of(f, s.close[i + 1]);
    out.push_back(LineVtx{x0, y0, x1, y1, baseline, static_cast<float>(mode), y0 < baseline ? 1.0f : 0.0f, 0.0f});
    x0 = x1;
    y0 = y1;
  }
}

void fill_grid_vertices(std::vector<GridVtx>& out, const ChartViewport& v, const Rgba& grid_color) {
  out.clear();
  // Length 0 leaves f.end at 0, so the vertical lines work out their own stop from total below.
  Frame f = frame_of(v, 0);
  auto line = [&](float x0, float y0, float x1, float y1) {
    out.push_back(GridVtx{{x0, y0}, grid_color});
    out.push_back(GridVtx{{x1, y1}, grid_color});
  };
  if (f.range > 0.0f) {
    // Aims at about eight price lines on round steps: a range of 100 gives r = 12.5, d = 10, e =
    // 1.25 and a step of 10.
    float r = f.range / 8.0f;
    float d = std::pow(10.0f, std::floor(std::log10(r)));
    float e = r / d;
    float nice = e < 1.5f ? 1.0f : e < 3.0f ? 2.0f : e < 7.0f ? 5.0f : 10.0f;
    float step = d * nice;
    if (step > 0.0f && std::isfinite(step)) {
      // First multiple of the step at or above price_min: 101 with step 10 starts at 110.
      float p = step * std::ceil(v.price_min / step);
      // A step lost in the precision of the prices must not loop for ever.
      for (int n = 0; p <= v.price_max && n < 64; ++n) {
        float y = y_of(f, p);
        line(0.0f, y, 1.0f, y);
        float next = p + step;
        if (next == p) break;
        p = next;
      }
    }
  }
  // From 0.5 points per bar up, vertical lines stand at least 60 points apart: at 8 points k is 8,
  // so every 10th bar gets one, 80 points apart.
  const double k = std::ceil(60.0 / std::max(static_cast<double>(v.bar_spacing), 0.5));
  std::uint64_t g = 500;
  for (std::uint64_t c : {5u, 10u, 20u, 25u, 50u, 100u, 200u}) {
    if (static_cast<double>(c) >= k) {
      g = c;
      break;
    }
  }
  std::uint64_t e = v.frac_offset > kFracEpsilon ? 1 : 0;
  std::uint64_t stop = std::min(v.first_index + v.visible_count + e, v.total);
  // Starting on a multiple of g ties the lines to bar numbers, so they move with the bars while
  // scrolling: 1003 with g = 10 starts at 1000.
  for (std::uint64_t i = v.first_index - v.first_index % g; i < stop; i += g) {
    float x = x_of(f, i);
    if (x >= 0.0f && x <= 1.0f) line(x, 0.0f, x, 1.0f);
  }
}

}  // namespace korvane::renderer
