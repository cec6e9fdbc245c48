// Footprint cells: per visible bar and price row the bought and sold volume, graded by volume,
// with imbalance and point-of-control highlights, the bar's candle, a totals line and status
// texts while data is missing. Rows, texts and maxima are cached per bar.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-core/chart_types/footprint.h"
#include "korvane-core/chart_types/footprint_settings.h"
#include "korvane-core/kit/color.h"

struct ImDrawList;
struct ImVec2;

namespace korvane::chart {

struct PanelFrame;

struct FootprintCellRow {
  std::string buy_text, sell_text, delta_text, total_text;
  float buy = 0, sell = 0, price = 0;
  bool is_poc = false;
};

// The imbalance settings the flags of an entry were made with.
struct FootprintImbalanceKey {
  float ratio = 0, threshold = 0;
  std::uint32_t stacked = 0;
  bool skip_zeros = false;
  friend bool operator==(const FootprintImbalanceKey&, const FootprintImbalanceKey&) = default;
};

struct FootprintCacheEntry {
  std::vector<FootprintCellRow> rows;
  // Per row: bit 0 buy imbalance, bit 1 sell imbalance (after the run filter), for `imbalance_key`.
  std::vector<std::uint8_t> imbalance;
  std::optional<FootprintImbalanceKey> imbalance_key;
  std::uint64_t level_count = 0, group = 0;
  float total_buy = 0, total_sell = 0, poc = 0, tick = 0;
  float max_total = 0.000001f;
  std::string buy_text, sell_text, delta_text;
};

using FootprintRenderCache = std::map<std::int64_t, FootprintCacheEntry>;  // by bar time, at most 200

// The bar's entry, rebuilt when its totals, poc, level count, tick or group factor changed. The
// cache keeps at most `cap` entries (the frame passes at least its visible bars + 1).
const FootprintCacheEntry& footprint_cache_prepare(FootprintRenderCache& cache, const chart_types::FootprintBar& bar,
                                                   float tick, std::uint64_t group, std::size_t cap = 200);
// The price at the middle of a group of `k` levels of `tick` (`bucket` as the rows count them).
float footprint_bucket_middle(std::int64_t bucket, float tick, std::uint64_t k);
// The top and bottom of a row drawn at `y`, `rh` tall: 1 px apart from the rows beside it.
std::pair<float, float> footprint_row_span(float y, float rh);
kit::Color footprint_cell_color(chart_types::FpColor c, float t, bool gradient);
// Runs of at least n true flags kept, all others cleared.
std::vector<bool> stacked_imbalance_runs(const std::vector<bool>& flags, std::uint32_t n);
// Buy and sell imbalance flags of the rows, before the run filter.
std::pair<std::vector<bool>, std::vector<bool>> footprint_imbalances(const std::vector<FootprintCellRow>& rows,
                                                                     const chart_types::FootprintSettings& s);
// One shape as the draw list makes it, made once at the origin and copied to other places:
// a rounded, anti-aliased rectangle costs a path, arcs and a polyline each time it is made.
class ShapeStamp {
 public:
  // `make` draws the shape at the origin into a scratch list with `dl`'s flags and fringe.
  template <class Make>
  ShapeStamp(const ImDrawList* dl, Make&& make) {
    ScratchList scratch(dl);
    make(scratch.get());
    take(scratch.get());
  }
  int vtx_count() const { return static_cast<int>(vtx_.size()); }
  int idx_count() const { return static_cast<int>(idx_.size()); }
  // Writes the shape moved by `at` into room reserved with PrimReserve.
  void put(ImDrawList* dl, const ImVec2& at) const;

 private:
  class ScratchList {
   public:
    explicit ScratchList(const ImDrawList* like);
    ~ScratchList();
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    ImDrawList* get() const { return dl_; }

   private:
    ImDrawList* dl_;
  };
  struct Vertex {
    float x, y, u, v;
    std::uint32_t col;
  };
  void take(const ImDrawList* dl);
  std::vector<Vertex> vtx_;
  std::vector<std::uint32_t> idx_;
};

// Cell numbers: the smallest size one is drawn at, and the room kept clear on either side of it
// inside its cell (or half cell): 2 points a side keep it off the 1.5-point outlines drawn along
// a cell's edge.
inline constexpr float kMinCellTextSize = 8.0f;
inline constexpr float kCellTextMargin = 4.0f;
// The size a cell number `width` points wide at `size` is drawn at in `room` points: `size` when
// it fits, else smaller down to kMinCellTextSize; none when even that is too wide.
std::optional<float> footprint_cell_text_size(float width, float size, float room);
// The one size both numbers of a two-sided cell (sell, buy) are drawn at in `room` points each:
// the smaller of their fitted sizes; none when either does not fit, so that a cell never shows
// one side alone (a lone number cannot tell which side it is).
std::optional<float> footprint_pair_text_size(float sell_width, float buy_width, float size, float room);

// The B/S/delta summary line: its bottom centre. The legend button, symbol line and OHLC row hold
// the top-left corner, the status pills the top centre and the follow button the bottom-right.
// `band_h` is the volume band's height: the line sits above it, since the bars are drawn later.
std::pair<float, float> footprint_summary_anchor(float plot_left, float plot_right, float plot_bottom,
                                                 float band_h = 0.0f);
void draw_footprint_overlay(PanelFrame& f, float band_h);

}  // namespace korvane::chart
