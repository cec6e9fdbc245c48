#include "korvane-app/chart/overlays/heatmap_image.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "korvane-core/kit/color.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/market/heatmap_colormap.h"

namespace korvane::chart {

namespace {

constexpr float kTiny = 1.1920929e-7f;

struct BucketColumn {
  std::int64_t time;
  float mid;
  std::vector<float> bid, ask;
};

std::uint8_t byte_of(float x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L)); }

}  // namespace

std::uint64_t heatmap_settings_hash(const chart_types::HeatmapSettings& s) {
  kit::SipHasher13 h;
  h.write_u8(static_cast<std::uint8_t>(s.colormap));
  h.write_bool(s.use_log_scale);
  h.write_bool(s.split_bid_ask);
  h.write_u32(s.price_rows);
  h.write_f32(s.intensity_gamma);
  h.write_f32(s.intensity_threshold);
  h.write_f32(s.max_percentile);
  for (const chart_types::HmColor& c : {s.bid_tint, s.ask_tint}) {
    h.write_len(4);
    for (std::uint8_t b : {c.r, c.g, c.b, c.a}) h.write_u8(b);
  }
  return h.finish();
}

std::vector<market::HeatmapColumn> fill_heatmap_gaps(std::span<const market::HeatmapColumn> columns, std::int64_t step) {
  step = std::max<std::int64_t>(step, 1);
  std::vector<market::HeatmapColumn> out;
  out.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      const market::HeatmapColumn& prev = columns[i - 1];
      const std::int64_t d = columns[i].time - prev.time;
      if (d > 3 * step) {
        const std::int64_t n = std::min<std::int64_t>(d / step - 1, 32);
        for (std::int64_t k = 1; k <= n; ++k) {
          out.push_back(prev);
          out.back().time = prev.time + k * step;
        }
      }
    }
    out.push_back(columns[i]);
  }
  return out;
}

std::variant<HeatmapImageBuilt, std::string> build_heatmap_image(std::span<const market::HeatmapColumn> snapshots,
                                                                 const chart_types::HeatmapSettings& s,
                                                                 const HeatmapImageInput& in,
                                                                 std::shared_ptr<renderer::HeatmapImage> reuse) {
  if (snapshots.empty()) return std::string(kHeatmapNoSnapshots);
  const std::vector<market::HeatmapColumn> filled = fill_heatmap_gaps(snapshots, in.step);
  // A stored row count is clamped here so that a bad file cannot size the image.
  const std::uint32_t rows = std::clamp<std::uint32_t>(s.price_rows, 40, 900);
  const float b = std::max(in.price_max - in.price_min, kTiny) / static_cast<float>(rows);

  std::vector<BucketColumn> cols;
  std::vector<float> values;
  for (const market::HeatmapColumn& c : filled) {
    if (c.rows.empty() || !(c.row_height > 0.0f)) continue;
    BucketColumn bc{c.time, c.mid, std::vector<float>(rows, 0.0f), std::vector<float>(rows, 0.0f)};
    const double lo_row = std::floor((in.price_min - b) / c.row_height);
    const double hi_row = std::ceil((in.price_max + b) / c.row_height);
    auto first = std::lower_bound(c.rows.begin(), c.rows.end(), lo_row,
                                  [](const market::HeatmapRow& r, double v) { return r.row < v; });
    bool any = false;
    for (auto it = first; it != c.rows.end() && it->row <= hi_row; ++it) {
      const double k = std::floor(((it->row + 0.5) * c.row_height - in.price_min) / b);
      if (k < 0 || k >= rows) continue;
      bc.bid[static_cast<std::size_t>(k)] += it->bid;
      bc.ask[static_cast<std::size_t>(k)] += it->ask;
    }
    for (std::uint32_t k = 0; k < rows; ++k) {
      const float v = bc.bid[k] + bc.ask[k];
      if (v > 0.0f) {
        values.push_back(v);
        any = true;
      }
    }
    if (any) cols.push_back(std::move(bc));
  }
  if (cols.empty()) return std::string(kHeatmapNoLiquidity);

  // Normalisation.
  const std::size_t n = values.size();
  const float p = std::isnan(s.max_percentile) ? 1.0f : std::clamp(s.max_percentile, 0.5f, 1.0f);
  const std::size_t ref_i = std::min(static_cast<std::size_t>(std::floor(static_cast<double>(n) * p)), n - 1);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(ref_i), values.end());
  const float v_ref = std::max(values[ref_i], kTiny);
  const float l_ref = std::max(std::log(v_ref + 1.0f), kTiny);
  const float threshold = std::isnan(s.intensity_threshold) ? 0.0f : std::clamp(s.intensity_threshold, 0.0f, 0.5f);
  const float gamma = std::isnan(s.intensity_gamma) ? 1.0f : std::clamp(s.intensity_gamma, 0.1f, 4.0f);
  const float min_w = std::isnan(s.min_column_px) ? 1.0f : std::clamp(s.min_column_px, 1.0f, 64.0f);

  // Column duration: the median positive spacing.
  std::vector<std::int64_t> diffs;
  for (std::size_t i = 1; i < cols.size(); ++i)
    if (cols[i].time > cols[i - 1].time) diffs.push_back(cols[i].time - cols[i - 1].time);
  std::int64_t column_ms = std::max<std::int64_t>(in.step, 1);
  if (!diffs.empty()) {
    std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(diffs.size() / 2), diffs.end());
    column_ms = std::max<std::int64_t>(diffs[diffs.size() / 2], 1);
  }

  // Column geometry relative to the plot's left edge.
  const float W = in.plot_width;
  const std::size_t nc = cols.size();
  std::vector<float> start(nc), width(nc);
  if (s.alignment == chart_types::HeatmapAlignment::FixedPixels) {
    const float w = std::max(W / static_cast<float>(nc), min_w);
    for (std::size_t i = 0; i < nc; ++i) start[i] = static_cast<float>(i) * w, width[i] = w;
  } else {
    const double span = static_cast<double>(std::max<std::int64_t>(in.to - in.from, 1));
    for (std::size_t i = 0; i < nc; ++i)
      start[i] = W * static_cast<float>(std::clamp((cols[i].time - in.from) / span, 0.0, 1.0));
    for (std::size_t i = 0; i < nc; ++i) {
      const float w = i + 1 < nc ? start[i + 1] - start[i] : W * static_cast<float>(column_ms / span);
      width[i] = std::max(w, min_w);
    }
    const float g = W * static_cast<float>(std::max<double>(4.0 * column_ms, 1000.0) / span);
    const float right_gap = W - (start[nc - 1] + width[nc - 1]);
    if (right_gap > 0.0f && right_gap <= g) width[nc - 1] = std::max(W - start[nc - 1], min_w);
    if (start[0] > 0.0f && start[0] <= g) {
      width[0] = std::max(width[0] + start[0], min_w);
      start[0] = 0.0f;
    }
  }

  // Always a new object (the upload step tells images apart by identity); an old image that
  // nobody else holds gives its bytes.
  auto image = std::make_shared<renderer::HeatmapImage>();
  if (reuse && reuse.use_count() == 1) image->pixels = std::move(reuse->pixels);
  image->width = static_cast<std::uint32_t>(std::max(std::ceil(W), 1.0f));
  image->height = rows;
  image->pixels.assign(static_cast<std::size_t>(image->width) * rows * 4, 0);
  const kit::Color bid_tint{s.bid_tint.r, s.bid_tint.g, s.bid_tint.b, s.bid_tint.a};
  const kit::Color ask_tint{s.ask_tint.r, s.ask_tint.g, s.ask_tint.b, s.ask_tint.a};
  // Colours by intensity in 4096 steps: the colormap, the curve and the premultiply run once
  // per step instead of once per cell.
  constexpr int kSteps = 4096;
  std::vector<kit::Color> lut(kSteps + 1);
  for (int q = 0; q <= kSteps; ++q) {
    const float g = std::pow(static_cast<float>(q) / kSteps, gamma);
    const std::uint32_t rgb = market::colormap_sample(s.colormap, g);
    lut[q] = kit::premultiply({static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                               static_cast<std::uint8_t>((rgb >> 16) & 0xFF), byte_of(255.0f * g)});
  }
  const float inv_l_ref = 1.0f / l_ref, inv_v_ref = 1.0f / v_ref;
  for (std::size_t i = 0; i < nc; ++i) {
    const float x0 = std::max(std::floor(start[i]), 0.0f);
    if (x0 >= static_cast<float>(image->width)) continue;
    const auto px0 = static_cast<std::uint32_t>(x0);
    const auto px1 = std::max(px0 + 1, static_cast<std::uint32_t>(std::min(std::ceil(start[i] + width[i]),
                                                                            static_cast<float>(image->width))));
    for (std::uint32_t k = 0; k < rows; ++k) {
      const float bid = cols[i].bid[k], ask = cols[i].ask[k], v = bid + ask;
      if (!(v > 0.0f)) continue;
      float inten = s.use_log_scale ? std::log1p(v) * inv_l_ref : v * inv_v_ref;
      inten = std::clamp(inten, 0.0f, 1.0f);
      if (inten < threshold) continue;
      kit::Color cell = lut[static_cast<std::size_t>(std::lround(inten * kSteps))];
      if (s.split_bid_ask) {
        const float fb = std::clamp(bid / v, 0.0f, 1.0f), fa = std::clamp(ask / v, 0.0f, 1.0f);
        const kit::Color tint = kit::premultiply(
            {byte_of(fb * bid_tint.r + fa * ask_tint.r), byte_of(fb * bid_tint.g + fa * ask_tint.g),
             byte_of(fb * bid_tint.b + fa * ask_tint.b), byte_of(fb * bid_tint.a + fa * ask_tint.a)});
        const float ab = cell.a / 255.0f, at = tint.a / 255.0f, ao = ab + at * (1.0f - ab);
        if (ao < kTiny) continue;
        auto mix = [&](std::uint8_t cb, std::uint8_t ct) { return byte_of((ab * cb + (1.0f - ab) * at * ct) / ao); };
        cell = kit::premultiply({mix(cell.r, tint.r), mix(cell.g, tint.g), mix(cell.b, tint.b),
                                 static_cast<std::uint8_t>(std::min(ao * 255.0f, 255.0f))});
      }
      std::uint8_t* line = image->pixels.data() + static_cast<std::size_t>(rows - 1 - k) * image->width * 4;
      for (std::uint32_t x = px0; x < px1; ++x) {
        line[x * 4 + 0] = cell.r;
        line[x * 4 + 1] = cell.g;
        line[x * 4 + 2] = cell.b;
        line[x * 4 + 3] = cell.a;
      }
    }
  }
  HeatmapImageBuilt built;
  built.image = std::move(image);
  built.column_count = nc;
  built.mid = cols.back().mid;
  built.column_ms = column_ms;
  return built;
}

}  // namespace korvane::chart
