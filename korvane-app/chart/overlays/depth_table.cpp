/*
 * Turns a pointer position over a heatmap into a small price table and paints it.
 * draw_depth_table_step checks the chart state and takes the queue's lock, draw_depth_table
 * paints, and depth_table_layout does the arithmetic in between: pointer x picks a snapshot in
 * time, pointer y picks a price, and the snapshot's levels are summed into equal price bins from
 * which nine neighbours are cut. Nothing is kept between frames, so the table is worked out afresh
 * for each draw. An empty layout result means that nothing is painted.
 */
#include "korvane-app/chart/overlays/depth_table.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/overlays/volume_profile_overlay.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {

// Lower limit for the price range and for the largest total, so that neither becomes zero before
// it is used in a division.
constexpr float kDepthTableTiny = 1.1920929e-7f;
constexpr std::int64_t kWindowRows = 9;

}  // namespace

// A setting of 20 gives 40 bins and 2000 gives 900. The lower limit also guarantees more bins than
// the nine of the window, which the shifting at the edges in depth_table_layout relies on.
std::uint32_t depth_table_bins(std::uint32_t price_rows) { return std::clamp<std::uint32_t>(price_rows, 40, 900); }

std::optional<DepthTable> depth_table_layout(Rect plot, const ChartViewport& v, std::uint32_t price_rows,
                                             std::int64_t start_ms, std::int64_t end_ms,
                                             const market::HeatmapBuffer& queue, Point pointer) {
  const float h = price_height(v);
  // Written as !(h > 0) so that a NaN height is turned away too. Points exactly on an edge still
  // count as inside.
  if (!(h > 0.0f) || pointer.y < plot.top || pointer.y > plot.top + h || pointer.x < plot.left ||
      pointer.x > plot.right)
    return std::nullopt;

  // The book at the pointer's time.
  const double f = std::clamp(static_cast<double>(pointer.x - plot.left) / std::max(plot.width(), 1.0f), 0.0, 1.0);
  // An empty or reversed window counts as one millisecond long.
  const double span = static_cast<double>(std::max<std::int64_t>(end_ms - start_ms, 1));
  // With a window of 1000 ms and a plot 500 points wide, a pointer 125 points from the left edge
  // gives f = 0.25 and a time 250 ms after start_ms.
  const std::int64_t t = start_ms + kit::saturating_cast<std::int64_t>(std::round(f * span));
  const market::HeatmapColumn* snap = market::depth_snapshot_at_or_after(queue, t);
  if (snap == nullptr || snap->rows.empty() || !(snap->row_height > 0.0f)) return std::nullopt;
  const double s = snap->row_height;

  const std::int64_t k = depth_table_bins(price_rows);
  const double lo_price = v.price_min, hi_price = v.price_max;
  // The price scale is linear with price_max at the top, so the pointer's distance from the top is
  // turned round before scaling.
  const double p = lo_price + (hi_price - lo_price) * (1.0 - static_cast<double>(pointer.y - plot.top) / h);
  // Height of one bin in price: a range of 100 to 109 in 90 bins gives 0.1. A NaN range passes
  // through std::max and is stopped by the next check.
  const double j = static_cast<double>(std::max(v.price_max - v.price_min, kDepthTableTiny)) / static_cast<double>(k);
  if (!(j > 0.0)) return std::nullopt;

  // Bin the levels of the visible range (one bin beyond each edge), found by bisection.
  std::vector<float> bid(static_cast<std::size_t>(k)), ask(static_cast<std::size_t>(k));
  // Snapshot rows are numbered in units of row_height, so the price limits are divided by it. The
  // bisection needs the rows in ascending order of row number.
  const auto first_row = kit::saturating_cast<std::int32_t>(std::floor((lo_price - j) / s));
  const auto last_row = kit::saturating_cast<std::int32_t>(std::ceil((hi_price + j) / s));
  auto it = std::lower_bound(snap->rows.begin(), snap->rows.end(), first_row,
                             [](const market::HeatmapRow& r, std::int32_t row) { return r.row < row; });
  for (; it != snap->rows.end() && it->row <= last_row; ++it) {
    // The middle of a level decides its bin. With s = 0.5, row 201 has its middle at 100.75; from
    // lo_price 100 in bins of 0.1 that is 7.5, so bin 7.
    const double bin = std::floor(((it->row + 0.5) * s - lo_price) / j);
    // Drops the levels picked up beyond the edges. The test has to come before the cast, since a
    // negative bin has no valid index.
    if (bin >= 0.0 && bin < static_cast<double>(k)) {
      bid[static_cast<std::size_t>(bin)] += it->bid;
      ask[static_cast<std::size_t>(bin)] += it->ask;
    }
  }

  // Nine bins around the pointer's, moved inside [0, k). The top edge of the price area
  // belongs to the top bin.
  const std::int64_t r =
      std::clamp<std::int64_t>(kit::saturating_cast<std::int64_t>(std::floor((p - lo_price) / j)), 0, k - 1);
  // hi is exclusive, so this is four bins below the pointer's and four above. With k = 40, r = 2
  // is moved to 0..8 and r = 38 to 31..39; the pointer's row is then off centre.
  std::int64_t lo = r - 4, hi = r + 5;
  if (lo < 0) {
    lo = 0;
    hi = kWindowRows;
  } else if (hi > k) {
    lo = k - kWindowRows;
    hi = k;
  }
  lo = std::max<std::int64_t>(lo, 0);
  hi = std::min(hi, k);
  float largest = 0.0f;
  for (std::int64_t n = lo; n < hi; ++n)
    largest = std::max(largest, bid[static_cast<std::size_t>(n)] + ask[static_cast<std::size_t>(n)]);
  // Nine bins without volume give no table, even when other bins of the visible range hold some.
  if (lo >= hi || !(largest > 0.0f)) return std::nullopt;
  largest = std::max(largest, kDepthTableTiny);

  DepthTable out;
  // Counts down because the rows are listed from the highest price.
  for (std::int64_t n = hi - 1; n >= lo; --n) {
    const auto i = static_cast<std::size_t>(n);
    DepthTableRow row;
    row.price = static_cast<float>((static_cast<double>(n) + 0.5) * j + lo_price);
    row.bid = bid[i];
    row.ask = ask[i];
    row.weight = std::min(1.0f, row.total() / largest);
    row.pointer = n == r;
    out.rows.push_back(row);
  }
  out.origin = profile_table_origin(plot, h, pointer, out.rows.size(), kDepthTableWidth);
  // 13 points a row and 25 fixed points: 142 for nine rows. draw_depth_table starts its rows 20
  // points down, so the last one ends at 137, inside the box.
  out.height = 13.0f * static_cast<float>(out.rows.size()) + 13.0f + 10.0f + 2.0f;
  return out;
}

void draw_depth_table(ImDrawList* dl, Rect plot, const ChartViewport& v, std::uint32_t price_rows,
                      std::int64_t start_ms, std::int64_t end_ms, const market::HeatmapBuffer& queue, Point pointer,
                      const ui::ThemeColors& theme) {
  const auto table = depth_table_layout(plot, v, price_rows, start_ms, end_ms, queue, pointer);
  if (!table) return;
  const Point o = table->origin;
  const ImU32 text = col(theme.text0), dim = col(theme.text2);
  const auto rights =
      draw_hover_table_frame(dl, o, kDepthTableWidth, table->rows.size(), std::array{50.0f, 50.0f, 50.0f, 70.0f},
                             std::array{"Bid", "Ask", "Total", "Price"}, dim);
  ImFont* mono = ui::find_font(ui::FontFamily::Monospace, 10.0f);
  for (std::size_t i = 0; i < table->rows.size(); ++i) {
    const DepthTableRow& row = table->rows[i];
    const float top = o.y + 20.0f + 13.0f * static_cast<float>(i), cy = top + 6.5f;
    // The band's opacity follows the row's share of the largest total: alpha 70 for the heaviest
    // row, 35 for one with half its volume.
    if (row.total() > 0.0f)
      draw_hover_table_band(dl, o, kDepthTableWidth, top,
                            kit::at_alpha({80, 180, 220, 255}, static_cast<std::uint8_t>(70.0f * row.weight)));
    // Painted after the volume band, so the pointer's row stays marked whatever its volume.
    if (row.pointer) draw_hover_table_band(dl, o, kDepthTableWidth, top, kit::Color{42, 72, 127, 75});
    auto cell = [&](std::size_t c, ImU32 colour, const std::string& s) {
      draw_text_anchored(dl, 10.0f, rights[c], cy, colour, s, 1.0f, 0.5f, mono);
    };
    cell(0, row.bid > 0.0f ? col(theme.candle_bull) : dim, format_volume_short(row.bid));
    cell(1, row.ask > 0.0f ? col(theme.candle_bear) : dim, format_volume_short(row.ask));
    cell(2, row.total() > 0.0f ? (row.pointer ? IM_COL32(220, 230, 255, 255) : text) : dim,
         format_volume_short(row.total()));
    cell(3, row.pointer ? IM_COL32(255, 240, 180, 255) : text, format_price(row.price));
  }
}

void draw_depth_table_step(PanelFrame& f) {
  const ChartViewState& st = f.st;
  // hover_pos, heatmap_window and read_depth_history are all optional; they are tested here
  // because the lines below use them unchecked.
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Heatmap) || !st.show_crosshair || !st.hover_pos ||
      !f.ctx.heatmap_window || !f.ctx.read_depth_history)
    return;
  const HeatmapWindow w = *f.ctx.heatmap_window;
  const Point pointer = *st.hover_pos;
  // The feed tasks write the queue: it stays locked while the table reads it.
  f.ctx.read_depth_history([&](const market::HeatmapBuffer& b) {
    draw_depth_table(f.dl, f.layout.plot, st.viewport, st.studies.heatmap_settings.price_rows, w.from_ms, w.to_ms, b,
                     pointer, f.theme);
  });
}

}  // namespace korvane::chart
