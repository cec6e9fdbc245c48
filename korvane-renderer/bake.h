// The offscreen bake of each chart: the panel hands one ChartPaintCallback per chart and frame;
// before the frame is drawn the renderer fills the passes and re-renders the chart's texture
// when its bake key changed. Widget code only reads texture names (no GL call); every GL call
// runs in the shell's before-render step on the thread of the GL context.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvane-core/market/candle_series.h"
#include "korvane-renderer/chart_viewport.h"
#include "korvane-renderer/passes/records.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::renderer {

// ChartType codes the renderer cares about.
inline constexpr std::uint8_t kChartLine = 3;
inline constexpr std::uint8_t kChartRenko = 7;

struct ChartPaintCallback {
  // chart_bg, grid, axis_text, candle_bull_{body,border,wick}, candle_bear_{body,border,wick}.
  std::array<Rgba, 9> colors{};
  bool has_target = false;  // false: fill only, render nothing (no GPU)
  std::uint32_t target_width = 0, target_height = 0;
  std::array<double, 4> clear_color{};
  std::shared_ptr<const market::CandleSeries> series;
  ChartViewport viewport;
  std::uint32_t chart_id = 0;
  std::uint8_t chart_type = 0;
  bool compare_mode = false;     // draw the main series as a line
  bool minute_coloring = false;  // candles coloured against the previous close
};

// What decides whether a chart is re-rendered.
struct BakeKey {
  std::uint64_t series_len = 0, revision = 0;
  float last_close = 0, last_high = 0, last_low = 0;
  std::uint64_t first_index = 0;
  double position = 0;  // quantised to 1/64 bar
  std::uint64_t end = 0;
  float price_min = 0, price_max = 0, height = 0, bar_spacing = 0, volume_fraction = 0;
  std::uint64_t colour_hash = 0;
  std::uint8_t chart_type = 0;  // effective
  bool compare_mode = false, minute_coloring = false, grid_visible = false;
  std::uint32_t target_width = 0, target_height = 0;
  std::uint64_t input_hash = 0;
};

BakeKey compute_bake_key(const ChartPaintCallback& cb);

enum class BakeDecision : std::uint8_t { Skip, Bake, Throttled };
// stored: the key and monotonic time of the last bake, or nothing for a new chart. Data-only
// changes (revision, last bar) bake at most every 250 ms.
BakeDecision decide_bake(const std::optional<BakeKey>& stored, std::int64_t stored_ms, const BakeKey& key,
                         std::int64_t now_ms);

// Pixel size of a chart's texture for a plot of that many points: rounded, at least 2, raised
// to a multiple of 32, at most 4096.
std::uint32_t render_target_side(float points, float pixels_per_point);

struct HeatmapImage {
  std::vector<std::uint8_t> pixels;  // RGBA, rows from the top
  std::uint32_t width = 0, height = 0;
  // An image made by changing another: `serial` numbers this one (0: not numbered), `base` the
  // one it was made from, `changed` the pixel column ranges [x0, x1) that differ from it. A
  // texture that holds `base` takes only those columns.
  std::uint64_t serial = 0, base = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;
};

struct HeatmapPaintCallback {
  std::shared_ptr<const HeatmapImage> image;  // a new object for every rebuilt image
  std::uint32_t chart_id = 0;
};

class ChartRenderer {
 public:
  // Builds the pipelines; the GL context must be current. The clock times the bake throttle.
  static std::expected<std::unique_ptr<ChartRenderer>, std::string> create(std::shared_ptr<const kit::Clock> clock);
  ~ChartRenderer();
  ChartRenderer(const ChartRenderer&) = delete;
  ChartRenderer& operator=(const ChartRenderer&) = delete;

  // GL texture names (usable as GUI texture ids); nothing before the first bake. A name stays
  // the same when the texture is resized.
  std::optional<std::uint32_t> texture_of(std::uint32_t chart_id) const;
  std::optional<std::uint32_t> heatmap_texture_of(std::uint32_t chart_id) const;

  // The prepare steps. A GL error is logged once per kind and leaves the last good image.
  // How many charts kept their baked image and how many were rendered again.
  struct BakeCounts {
    std::uint32_t reused = 0, rebuilt = 0;
  };
  BakeCounts run_bakes(std::span<const ChartPaintCallback> bakes);
  BakeDecision bake_chart_texture(const ChartPaintCallback& cb);
  void prepare_heatmap_texture(const HeatmapPaintCallback& cb);

  // Frees the GPU state (texture, framebuffer, buffers) of every chart not listed.
  void prune_chart_gpu_states(std::span<const std::uint32_t> existing);
  std::size_t state_count() const;
  // Number of renders of a chart so far (bakes that reached the GPU).
  std::uint64_t render_count(std::uint32_t chart_id) const;

  // The chart's texture, rows from the top, RGBA (tests and screenshots).
  std::vector<std::uint8_t> read_target_pixels(std::uint32_t chart_id) const;

 private:
  struct Impl;
  explicit ChartRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::renderer
