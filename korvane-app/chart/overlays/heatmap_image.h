// The order-book heatmap as an image: one column per depth snapshot of the visible window
// (gaps filled with copies), one row per price bucket of the visible range, each cell coloured
// by the liquidity resting in it. Pure: the panel copies the snapshots under the buffer's lock
// and builds the image from the copy.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/market/heatmap.h"
#include "korvane-renderer/bake.h"

namespace korvane::chart {

// Hash of the settings that change the image's colours.
std::uint64_t heatmap_settings_hash(const chart_types::HeatmapSettings& s);

struct HeatmapImageInput {
  std::int64_t from = 0, to = 0, step = 1;
  float price_min = 0, price_max = 1;
  float plot_width = 1;
};

struct HeatmapImageBuilt {
  std::shared_ptr<renderer::HeatmapImage> image;
  std::size_t column_count = 0;
  float mid = 0;               // of the newest column
  std::int64_t column_ms = 1;  // median spacing of the columns
  float reference = 0;         // what intensities are divided by: l_ref with the log scale, else v_ref
};

inline constexpr const char* kHeatmapNoSnapshots = "Order-book heatmap \u2014 no snapshots in visible range";
inline constexpr const char* kHeatmapNoLiquidity =
    "Order-book heatmap \u2014 no visible liquidity in current price range";

// What an image was made of, kept beside it so that a batch of new snapshots costs only itself:
// the bucketed snapshots, the columns with their pixel ranges, the colour table and the
// normalisation reference with the counts that tell when the exact percentile left its band.
struct HeatmapImageState {
  struct Cell {
    std::uint32_t bucket;
    float v, t;       // bid + ask, and what the intensity is made of (ln(v + 1) or v)
    kit::Color tint;  // the bid/ask tint (split only)
  };
  struct Source {
    std::int64_t time;
    float mid;
    std::vector<Cell> cells;  // empty: no liquidity in the range
    // For the reference_gen `coloured`: bucket << 32 | pixel bytes of each cell not left
    // transparent (what painting reads, kept small).
    std::vector<std::uint64_t> visible;
    std::uint64_t coloured = 0;
  };
  struct Column {
    std::uint64_t source;  // sequence number of its snapshot (gap copies share it)
    std::int64_t time;
    std::uint32_t px0 = 0, px1 = 0;
  };
  chart_types::HeatmapSettings settings;
  HeatmapImageInput in;
  std::uint32_t rows = 0;
  std::deque<Source> sources;
  std::uint64_t first_source = 0;  // sequence number of sources.front()
  std::deque<Column> columns;
  std::vector<kit::Color> lut;
  std::int64_t column_ms = 1;
  float reference = 0;
  std::uint64_t reference_gen = 0;  // counts the references taken
  // Values counted, and of them those below the band's low end and up to its high end.
  float band_lo = 0, band_hi = 0;
  std::size_t values = 0, below_lo = 0, upto_hi = 0;
  std::vector<std::uint32_t> canvas;  // the image's pixels by pixel column, bucket 0 first
  std::uint64_t serial = 0;           // of the image last made
  bool valid = false;
};

// The image, or the status text that takes its place. `reuse` donates its bytes when given.
std::variant<HeatmapImageBuilt, std::string> build_heatmap_image(std::span<const market::HeatmapColumn> snapshots,
                                                                 const chart_types::HeatmapSettings& s,
                                                                 const HeatmapImageInput& in,
                                                                 std::shared_ptr<renderer::HeatmapImage> reuse = {});

// As build_heatmap_image, keeping what the image was made of in `st`. A given `reference` is
// used in place of the percentile (the updates' reference, to compare against).
std::variant<HeatmapImageBuilt, std::string> heatmap_image_rebuild(HeatmapImageState& st,
                                                                   std::span<const market::HeatmapColumn> snapshots,
                                                                   const chart_types::HeatmapSettings& s,
                                                                   const HeatmapImageInput& in,
                                                                   std::shared_ptr<renderer::HeatmapImage> reuse = {},
                                                                   std::optional<float> reference = std::nullopt);

// Whether `st` can take a batch for these settings and window, `previous` being its last image:
// the same colours, rows and price range, a window that only moved forward (the width may change).
bool heatmap_image_accepts(const HeatmapImageState& st, const chart_types::HeatmapSettings& s,
                           const HeatmapImageInput& in, const renderer::HeatmapImage* previous);

// How many of the snapshots `st` holds are older than t.
std::size_t heatmap_sources_before(const HeatmapImageState& st, std::int64_t t);

// The image for window `in` with the snapshots before its start and then the `dropped` oldest
// gone, and `added` (each newer than the last one taken, none after the window's end) in. Only
// pixel columns that change are painted again, the rest is `previous`'s; the kept snapshots are
// not bucketed again. The reference stays while the exact percentile is within one colour step
// of it (1/4096 of the intensity), so the image is the full build's with that reference;
// beyond, every column is coloured again with the exact one. Needs heatmap_image_accepts.
std::variant<HeatmapImageBuilt, std::string> heatmap_image_update(HeatmapImageState& st, const HeatmapImageInput& in,
                                                                  std::size_t dropped,
                                                                  std::span<const market::HeatmapColumn> added,
                                                                  std::shared_ptr<renderer::HeatmapImage> previous);

}  // namespace korvane::chart
