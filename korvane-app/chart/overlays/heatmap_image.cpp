#include "korvane-app/chart/overlays/heatmap_image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "korvane-core/kit/color.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/market/heatmap_colormap.h"

namespace korvane::chart {

namespace {

using State = HeatmapImageState;

constexpr float kHeatmapImageTiny = 1.1920929e-7f;
// Colours by intensity in 4096 steps: the colormap, the curve and the premultiply run once per
// step instead of once per cell.
constexpr int kHeatmapLutSteps = 4096;
// A reference kept within this share of the exact one moves no cell's intensity by a whole step
// of the colour table (the bound holds on both sides of the clamp at 1; 1 % kept for rounding).
constexpr double kBand = 0.99 / kHeatmapLutSteps;

std::uint8_t byte_of(float x) { return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L)); }

std::atomic<std::uint64_t> g_serial{0};

// Copies of the earlier of two neighbouring snapshots that fill the gap between them: only across
// gaps longer than three steps, at most 32.
std::int64_t gap_copies(std::int64_t earlier, std::int64_t later, std::int64_t step) {
  const std::int64_t d = later - earlier;
  return d > 3 * step ? std::min<std::int64_t>(d / step - 1, 32) : 0;
}

struct Params {
  float threshold, gamma, min_w, percentile;
  std::int64_t step;
};

Params params_of(const chart_types::HeatmapSettings& s, const HeatmapImageInput& in) {
  return {std::isnan(s.intensity_threshold) ? 0.0f : std::clamp(s.intensity_threshold, 0.0f, 0.5f),
          std::isnan(s.intensity_gamma) ? 1.0f : std::clamp(s.intensity_gamma, 0.1f, 4.0f),
          std::isnan(s.min_column_px) ? 1.0f : std::clamp(s.min_column_px, 1.0f, 64.0f),
          std::isnan(s.max_percentile) ? 1.0f : std::clamp(s.max_percentile, 0.5f, 1.0f),
          std::max<std::int64_t>(in.step, 1)};
}

kit::Color tint_of(const chart_types::HmColor& bid_tint, const chart_types::HmColor& ask_tint, float bid, float ask,
                   float v) {
  const float fb = std::clamp(bid / v, 0.0f, 1.0f), fa = std::clamp(ask / v, 0.0f, 1.0f);
  return kit::premultiply({byte_of(fb * bid_tint.r + fa * ask_tint.r), byte_of(fb * bid_tint.g + fa * ask_tint.g),
                           byte_of(fb * bid_tint.b + fa * ask_tint.b), byte_of(fb * bid_tint.a + fa * ask_tint.a)});
}

// ln(v + 1) of the values seen last, by their bits: resting sizes repeat from one snapshot to the
// next, and the logarithm is the dearest step of taking a snapshot in.
class LogMemo {
 public:
  LogMemo() : keys_(kSize, 0xFFFFFFFFu), values_(kSize) {}
  float log1p(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t slot = (bits * 2654435761u) >> (32 - kBits);
    if (keys_[slot] != bits) {
      keys_[slot] = bits;
      values_[slot] = std::log1p(v);
    }
    return values_[slot];
  }

 private:
  static constexpr int kBits = 12;
  static constexpr std::size_t kSize = std::size_t{1} << kBits;
  std::vector<std::uint32_t> keys_;  // a NaN pattern no positive value has
  std::vector<float> values_;
};

struct Scratch {
  std::vector<float> bid, ask;
  LogMemo logs;
};

// The snapshot's liquidity per bucket of the price range.
State::Source take_source(const State& st, const market::HeatmapColumn& c, Scratch& scratch) {
  std::vector<float>& bid = scratch.bid;
  std::vector<float>& ask = scratch.ask;
  LogMemo& logs = scratch.logs;
  State::Source src{c.time, c.mid, {}, {}, 0};
  if (c.rows.empty() || !(c.row_height > 0.0f)) return src;
  const std::uint32_t rows = st.rows;
  const HeatmapImageInput& in = st.in;
  const float b = std::max(in.price_max - in.price_min, kHeatmapImageTiny) / static_cast<float>(rows);
  bid.assign(rows, 0.0f);
  ask.assign(rows, 0.0f);
  const double lo_row = std::floor((in.price_min - b) / c.row_height);
  const double hi_row = std::ceil((in.price_max + b) / c.row_height);
  auto first = std::lower_bound(c.rows.begin(), c.rows.end(), lo_row,
                                [](const market::HeatmapRow& r, double v) { return r.row < v; });
  const double inv_b = 1.0 / b;
  for (auto it = first; it != c.rows.end() && it->row <= hi_row; ++it) {
    // The product by the reciprocal is within a few ulps of the quotient: its floor is the
    // quotient's unless it lies that close to a whole number, where the division decides.
    const double x = (it->row + 0.5) * c.row_height - in.price_min;
    const double q = x * inv_b, fq = std::floor(q), frac = q - fq;
    const double near = 1e-12 * std::max(std::fabs(q), 1.0);
    const double k = frac > near && frac < 1.0 - near ? fq : std::floor(x / b);
    if (k < 0 || k >= rows) continue;
    bid[static_cast<std::size_t>(k)] += it->bid;
    ask[static_cast<std::size_t>(k)] += it->ask;
  }
  const chart_types::HeatmapSettings& s = st.settings;
  std::uint32_t n = 0;
  for (std::uint32_t k = 0; k < rows; ++k) n += bid[k] + ask[k] > 0.0f ? 1 : 0;
  src.cells.reserve(n);
  for (std::uint32_t k = 0; k < rows; ++k) {
    const float v = bid[k] + ask[k];
    if (!(v > 0.0f)) continue;
    src.cells.push_back({k, v, s.use_log_scale ? logs.log1p(v) : v,
                         s.split_bid_ask ? tint_of(s.bid_tint, s.ask_tint, bid[k], ask[k], v) : kit::Color{}});
  }
  return src;
}

const State::Source& source_of(const State& st, const State::Column& c) {
  return st.sources[static_cast<std::size_t>(c.source - st.first_source)];
}

void count_values(State& st, const State::Source& src, bool add) {
  std::size_t below = 0, upto = 0;
  for (const State::Cell& c : src.cells) {
    below += c.v < st.band_lo ? 1 : 0;
    upto += c.v <= st.band_hi ? 1 : 0;
  }
  if (add) {
    st.values += src.cells.size(), st.below_lo += below, st.upto_hi += upto;
  } else {
    st.values -= src.cells.size(), st.below_lo -= below, st.upto_hi -= upto;
  }
}

// Before the first reference only the number of values counts (the band comes with it).
void push_column(State& st, std::uint64_t source, std::int64_t time) {
  st.columns.push_back({source, time});
  const State::Source& src = st.sources[static_cast<std::size_t>(source - st.first_source)];
  if (st.valid)
    count_values(st, src, true);
  else
    st.values += src.cells.size();
}

// The snapshot in after the ones taken: gap copies of the one before it, then its own column.
void add_source(State& st, const market::HeatmapColumn& c, const Params& pr, Scratch& scratch) {
  const std::uint64_t seq = st.first_source + st.sources.size();
  if (!st.sources.empty()) {
    const State::Source& prev = st.sources.back();
    if (!prev.cells.empty())
      for (std::int64_t k = 1, n = gap_copies(prev.time, c.time, pr.step); k <= n; ++k)
        push_column(st, seq - 1, prev.time + k * pr.step);
  }
  st.sources.push_back(take_source(st, c, scratch));
  if (!st.sources.back().cells.empty()) push_column(st, seq, c.time);
}

// Exact percentile of the values by their bit patterns (positive floats order as their bits):
// a count per top 16 bits, then the values of the one bucket that holds it.
float exact_v_ref(const State& st, float p) {
  const std::size_t n = st.values;
  const std::size_t ref_i = std::min(static_cast<std::size_t>(std::floor(static_cast<double>(n) * p)), n - 1);
  std::vector<std::uint32_t> hist(1u << 16, 0);
  for (const State::Column& col : st.columns)
    for (const State::Cell& c : source_of(st, col).cells) ++hist[std::bit_cast<std::uint32_t>(c.v) >> 16];
  std::size_t below = 0;
  std::uint32_t bin = 0;
  while (below + hist[bin] <= ref_i) below += hist[bin++];
  std::vector<float> in_bin;
  in_bin.reserve(hist[bin]);
  for (const State::Column& col : st.columns)
    for (const State::Cell& c : source_of(st, col).cells)
      if ((std::bit_cast<std::uint32_t>(c.v) >> 16) == bin) in_bin.push_back(c.v);
  const auto at = in_bin.begin() + static_cast<std::ptrdiff_t>(ref_i - below);
  std::nth_element(in_bin.begin(), at, in_bin.end());
  return std::max(*at, kHeatmapImageTiny);
}

// Takes the reference and the band around it, and counts the values against the band.
void set_reference(State& st, float v_ref) {
  const float l_ref = std::max(std::log(v_ref + 1.0f), kHeatmapImageTiny);
  st.reference = st.settings.use_log_scale ? l_ref : v_ref;
  ++st.reference_gen;
  const double r = st.reference;
  st.band_lo = static_cast<float>(st.settings.use_log_scale ? std::expm1(r * (1.0 - kBand)) : r * (1.0 - kBand));
  st.band_hi = static_cast<float>(st.settings.use_log_scale ? std::expm1(r * (1.0 + kBand)) : r * (1.0 + kBand));
  st.values = st.below_lo = st.upto_hi = 0;
  for (const State::Column& col : st.columns) count_values(st, source_of(st, col), true);
}

// Whether the exact percentile lies within the band of the reference in use.
bool reference_holds(const State& st, float p) {
  if (st.values == 0) return false;
  const std::size_t n = st.values;
  const std::size_t k = std::min(static_cast<std::size_t>(std::floor(static_cast<double>(n) * p)), n - 1);
  return st.below_lo <= k && st.upto_hi >= k + 1;
}

// Column duration (the median positive spacing) and each column's pixel range.
void lay_out(State& st, const Params& pr, std::uint32_t image_width,
             std::vector<std::pair<std::uint32_t, std::uint32_t>>& px) {
  const std::deque<State::Column>& cols = st.columns;
  std::vector<std::int64_t> diffs;
  diffs.reserve(cols.size());
  for (std::size_t i = 1; i < cols.size(); ++i)
    if (cols[i].time > cols[i - 1].time) diffs.push_back(cols[i].time - cols[i - 1].time);
  std::int64_t column_ms = pr.step;
  if (!diffs.empty()) {
    std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(diffs.size() / 2), diffs.end());
    column_ms = std::max<std::int64_t>(diffs[diffs.size() / 2], 1);
  }
  st.column_ms = column_ms;

  const float W = st.in.plot_width;
  const std::size_t nc = cols.size();
  std::vector<float> start(nc), width(nc);
  if (st.settings.alignment == chart_types::HeatmapAlignment::FixedPixels) {
    const float w = std::max(W / static_cast<float>(nc), pr.min_w);
    for (std::size_t i = 0; i < nc; ++i) start[i] = static_cast<float>(i) * w, width[i] = w;
  } else {
    const double span = static_cast<double>(std::max<std::int64_t>(st.in.to - st.in.from, 1));
    for (std::size_t i = 0; i < nc; ++i)
      start[i] = W * static_cast<float>(std::clamp((cols[i].time - st.in.from) / span, 0.0, 1.0));
    for (std::size_t i = 0; i < nc; ++i) {
      const float w = i + 1 < nc ? start[i + 1] - start[i] : W * static_cast<float>(column_ms / span);
      width[i] = std::max(w, pr.min_w);
    }
    const float g = W * static_cast<float>(std::max<double>(4.0 * column_ms, 1000.0) / span);
    const float right_gap = W - (start[nc - 1] + width[nc - 1]);
    if (right_gap > 0.0f && right_gap <= g) width[nc - 1] = std::max(W - start[nc - 1], pr.min_w);
    if (start[0] > 0.0f && start[0] <= g) {
      width[0] = std::max(width[0] + start[0], pr.min_w);
      start[0] = 0.0f;
    }
  }
  px.resize(nc);
  for (std::size_t i = 0; i < nc; ++i) {
    const float x0 = std::max(std::floor(start[i]), 0.0f);
    if (x0 >= static_cast<float>(image_width)) {
      px[i] = {image_width, image_width};  // off the image
      continue;
    }
    const auto px0 = static_cast<std::uint32_t>(x0);
    px[i] = {px0, std::max(px0 + 1, static_cast<std::uint32_t>(
                                        std::min(std::ceil(start[i] + width[i]), static_cast<float>(image_width))))};
  }
}

void make_lut(State& st, const Params& pr) {
  st.lut.resize(kHeatmapLutSteps + 1);
  for (int q = 0; q <= kHeatmapLutSteps; ++q) {
    const float g = std::pow(static_cast<float>(q) / kHeatmapLutSteps, pr.gamma);
    const std::uint32_t rgb = market::colormap_sample(st.settings.colormap, g);
    st.lut[q] = kit::premultiply({static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                                  static_cast<std::uint8_t>((rgb >> 16) & 0xFF), byte_of(255.0f * g)});
  }
}

// Cell colours of the sources not coloured for the reference in use yet.
void colour_cells(State& st, const Params& pr) {
  const float inv_ref = 1.0f / st.reference;
  const bool split = st.settings.split_bid_ask;
  for (State::Source& src : st.sources) {
    if (src.coloured == st.reference_gen) continue;
    src.coloured = st.reference_gen;
    src.visible.clear();
    src.visible.reserve(src.cells.size());
    for (const State::Cell& c : src.cells) {
      const float inten = std::clamp(c.t * inv_ref, 0.0f, 1.0f);
      if (inten < pr.threshold) continue;
      // lround for a value >= 0: the truncation is exact and so is the remainder.
      const float scaled = inten * kHeatmapLutSteps;
      const auto whole_steps = static_cast<std::uint32_t>(scaled);
      kit::Color cell = st.lut[whole_steps + (scaled - static_cast<float>(whole_steps) >= 0.5f ? 1 : 0)];
      if (split) {
        const kit::Color tint = c.tint;
        const float ab = cell.a / 255.0f, at = tint.a / 255.0f, ao = ab + at * (1.0f - ab);
        if (ao < kHeatmapImageTiny) continue;
        auto mix = [&](std::uint8_t cb, std::uint8_t ct) { return byte_of((ab * cb + (1.0f - ab) * at * ct) / ao); };
        cell = kit::premultiply({mix(cell.r, tint.r), mix(cell.g, tint.g), mix(cell.b, tint.b),
                                 static_cast<std::uint8_t>(std::min(ao * 255.0f, 255.0f))});
      }
      src.visible.push_back(std::uint64_t{c.bucket} << 32 | std::bit_cast<std::uint32_t>(cell));
    }
  }
}

// The marked pixel spans [x0, x1).
std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_of(const std::vector<std::uint8_t>& dirty) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  const auto w = static_cast<std::uint32_t>(dirty.size());
  for (std::uint32_t x = 0; x < w;) {
    if (!dirty[x]) {
      ++x;
      continue;
    }
    std::uint32_t e = x;
    while (e < w && dirty[e]) ++e;
    out.emplace_back(x, e);
    x = e;
  }
  return out;
}

// Clears the marked pixel columns and paints into them, in order, every column that covers one.
// The painting goes to the canvas, one pixel column after another (a column's cells land in
// one short run there instead of on as many image lines), and the marked columns are then
// turned into the image's lines in small tiles.
void paint(State& st, renderer::HeatmapImage& img, const std::vector<std::uint8_t>& dirty) {
  const std::uint32_t W = img.width, rows = img.height;
  const auto spans = spans_of(dirty);
  if (spans.empty()) return;
  std::uint32_t* canvas = st.canvas.data();
  for (auto [x0, x1] : spans) std::fill(canvas + std::size_t{x0} * rows, canvas + std::size_t{x1} * rows, 0u);
  for (const State::Column& col : st.columns) {
    const std::vector<std::uint64_t>& visible = source_of(st, col).visible;
    for (std::uint32_t x = col.px0; x < col.px1; ++x) {
      if (!dirty[x]) continue;
      std::uint32_t* line = canvas + std::size_t{x} * rows;
      for (const std::uint64_t c : visible) line[c >> 32] = static_cast<std::uint32_t>(c);
    }
  }
  // Bucket k is image line rows - 1 - k.
  constexpr std::uint32_t kTile = 16;
  std::uint8_t* pixels = img.pixels.data();
  for (auto [x0, x1] : spans)
    for (std::uint32_t tx = x0; tx < x1; tx += kTile)
      for (std::uint32_t tk = 0; tk < rows; tk += kTile)
        for (std::uint32_t k = tk; k < std::min(tk + kTile, rows); ++k) {
          std::uint8_t* line = pixels + (static_cast<std::size_t>(rows - 1 - k) * W) * 4;
          for (std::uint32_t x = tx; x < std::min(tx + kTile, x1); ++x)
            std::memcpy(line + std::size_t{x} * 4, canvas + std::size_t{x} * rows + k, 4);
        }
}

// A new image object (the upload step tells images apart by identity) with the pixels of
// `previous`: moved when nobody else holds it, else copied.
std::shared_ptr<renderer::HeatmapImage> next_image(std::shared_ptr<renderer::HeatmapImage> previous) {
  auto image = std::make_shared<renderer::HeatmapImage>();
  if (previous) {
    if (previous.use_count() == 1)
      image->pixels = std::move(previous->pixels);
    else
      image->pixels = previous->pixels;
  }
  return image;
}

HeatmapImageBuilt finish(State& st, std::shared_ptr<renderer::HeatmapImage> image, std::uint64_t base,
                         const std::vector<std::uint8_t>& dirty) {
  image->serial = st.serial = ++g_serial;
  image->base = base;
  image->changed = spans_of(dirty);
  st.valid = true;
  HeatmapImageBuilt built;
  built.column_count = st.columns.size();
  built.mid = source_of(st, st.columns.back()).mid;
  built.column_ms = st.column_ms;
  built.reference = st.reference;
  built.image = std::move(image);
  return built;
}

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

std::variant<HeatmapImageBuilt, std::string> build_heatmap_image(std::span<const market::HeatmapColumn> snapshots,
                                                                 const chart_types::HeatmapSettings& s,
                                                                 const HeatmapImageInput& in,
                                                                 std::shared_ptr<renderer::HeatmapImage> reuse) {
  HeatmapImageState st;
  return heatmap_image_rebuild(st, snapshots, s, in, std::move(reuse));
}

std::variant<HeatmapImageBuilt, std::string> heatmap_image_rebuild(
    HeatmapImageState& st, std::span<const market::HeatmapColumn> snapshots, const chart_types::HeatmapSettings& s,
    const HeatmapImageInput& in, std::shared_ptr<renderer::HeatmapImage> reuse, std::optional<float> reference) {
  st = HeatmapImageState{};
  if (snapshots.empty()) return std::string(kHeatmapNoSnapshots);
  st.settings = s;
  st.in = in;
  // A stored row count is clamped here so that a bad file cannot size the image.
  st.rows = std::clamp<std::uint32_t>(s.price_rows, 40, 900);
  const Params pr = params_of(s, in);
  Scratch scratch;
  for (const market::HeatmapColumn& c : snapshots) add_source(st, c, pr, scratch);
  if (st.columns.empty()) {
    st = HeatmapImageState{};
    return std::string(kHeatmapNoLiquidity);
  }
  if (reference) {
    st.reference = *reference;
    ++st.reference_gen;
  } else {
    set_reference(st, exact_v_ref(st, pr.percentile));
  }
  make_lut(st, pr);

  auto image = next_image(std::move(reuse));
  image->width = static_cast<std::uint32_t>(std::max(std::ceil(in.plot_width), 1.0f));
  image->height = st.rows;
  image->pixels.assign(static_cast<std::size_t>(image->width) * st.rows * 4, 0);
  st.canvas.assign(static_cast<std::size_t>(image->width) * st.rows, 0);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> px;
  lay_out(st, pr, image->width, px);
  for (std::size_t i = 0; i < px.size(); ++i) st.columns[i].px0 = px[i].first, st.columns[i].px1 = px[i].second;
  const std::vector<std::uint8_t> dirty(image->width, 1);
  colour_cells(st, pr);
  paint(st, *image, dirty);
  return finish(st, std::move(image), 0, dirty);
}

bool heatmap_image_accepts(const HeatmapImageState& st, const chart_types::HeatmapSettings& s,
                           const HeatmapImageInput& in, const renderer::HeatmapImage* previous) {
  auto same_f = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  return st.valid && previous != nullptr && previous->serial == st.serial &&
         st.canvas.size() == std::size_t{previous->width} * previous->height &&
         heatmap_settings_hash(s) == heatmap_settings_hash(st.settings) && s.alignment == st.settings.alignment &&
         same_f(s.min_column_px, st.settings.min_column_px) && in.from >= st.in.from && in.to >= st.in.to &&
         in.from <= in.to && in.step == st.in.step && same_f(in.price_min, st.in.price_min) &&
         same_f(in.price_max, st.in.price_max);
}

std::size_t heatmap_sources_before(const HeatmapImageState& st, std::int64_t t) {
  return static_cast<std::size_t>(
      std::lower_bound(st.sources.begin(), st.sources.end(), t,
                       [](const HeatmapImageState::Source& s, std::int64_t v) { return s.time < v; }) -
      st.sources.begin());
}

std::variant<HeatmapImageBuilt, std::string> heatmap_image_update(HeatmapImageState& st, const HeatmapImageInput& in,
                                                                  std::size_t dropped,
                                                                  std::span<const market::HeatmapColumn> added,
                                                                  std::shared_ptr<renderer::HeatmapImage> previous) {
  dropped += heatmap_sources_before(st, in.from);
  st.in = in;
  const Params pr = params_of(st.settings, st.in);
  // A new width lays every column out again on a new image.
  const auto W = static_cast<std::uint32_t>(std::max(std::ceil(in.plot_width), 1.0f));
  const bool resized = W != previous->width;
  std::vector<std::uint8_t> dirty(W, 0);
  auto mark = [&](std::uint32_t x0, std::uint32_t x1) {
    for (std::uint32_t x = x0; x < std::min(x1, W); ++x) dirty[x] = 1;
  };
  for (; dropped > 0 && !st.sources.empty(); --dropped) {
    while (!st.columns.empty() && st.columns.front().source == st.first_source) {
      mark(st.columns.front().px0, st.columns.front().px1);
      count_values(st, st.sources.front(), false);
      st.columns.pop_front();
    }
    st.sources.pop_front();
    ++st.first_source;
  }
  const std::size_t kept = st.columns.size();
  Scratch scratch;
  for (const market::HeatmapColumn& c : added) add_source(st, c, pr, scratch);
  if (st.columns.empty()) {
    const bool none = st.sources.empty();
    st = HeatmapImageState{};
    return std::string(none ? kHeatmapNoSnapshots : kHeatmapNoLiquidity);
  }
  const bool recolour = !reference_holds(st, pr.percentile);
  if (recolour) set_reference(st, exact_v_ref(st, pr.percentile));

  std::vector<std::pair<std::uint32_t, std::uint32_t>> px;
  lay_out(st, pr, W, px);
  for (std::size_t i = 0; i < px.size(); ++i) {
    State::Column& c = st.columns[i];
    if (i >= kept || c.px0 != px[i].first || c.px1 != px[i].second) {
      if (i < kept) mark(c.px0, c.px1);
      mark(px[i].first, px[i].second);
      c.px0 = px[i].first, c.px1 = px[i].second;
    }
  }
  if (recolour || resized) std::fill(dirty.begin(), dirty.end(), 1);

  const std::uint64_t base = resized ? 0 : previous->serial;
  const std::uint32_t H = previous->height;
  auto image = next_image(std::move(previous));
  image->width = W;
  image->height = H;
  if (resized) {
    image->pixels.assign(std::size_t{W} * H * 4, 0);
    st.canvas.assign(std::size_t{W} * H, 0);
  }
  colour_cells(st, pr);
  paint(st, *image, dirty);
  return finish(st, std::move(image), base, dirty);
}

}  // namespace korvane::chart
