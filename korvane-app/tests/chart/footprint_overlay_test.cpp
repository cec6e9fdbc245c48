// Footprint cells: row grouping and its cache, imbalance flags and stacked runs, cell colours.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/footprint_overlay.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

// The chart panel's inputs in these tests: the theme, the series and its footprint.
ChartPanelContext panel_inputs(const ui::ThemeColors& theme, std::shared_ptr<market::CandleSeries> series,
                               AssetClassPrefsMap& prefs, const chart_types::LiveFootprint* footprint = nullptr) {
  ChartPanelContext ctx;
  ctx.theme = &theme;
  ctx.series = std::move(series);
  ctx.asset_prefs = &prefs;
  ctx.footprint = footprint;
  return ctx;
}

chart_types::FootprintBar bar_of(std::int64_t time, std::initializer_list<std::tuple<float, float, float>> levels) {
  chart_types::FootprintBar b;
  b.time = time;
  for (auto [price, buy, sell] : levels) {
    b.levels[price] = {buy, sell};
    b.buy_volume += buy;
    b.sell_volume += sell;
  }
  b.delta = b.buy_volume - b.sell_volume;
  chart_types::footprint_bar_update_poc(b);
  return b;
}

TEST(FootprintOverlay, GroupingAndCache) {
  FootprintRenderCache cache;
  auto bar = bar_of(0, {{100, 1, 2}, {101, 3, 4}, {110, 5, 0}, {111, 1, 1}});
  const FootprintCacheEntry& one = footprint_cache_prepare(cache, bar, 1.0f, 1);
  EXPECT_EQ(one.rows.size(), 4u);
  // Eleven ticks a row: 100 and 101 share bucket 9 (99 to 109), 110 and 111 bucket 10; a row
  // sits at its bucket's middle.
  const FootprintCacheEntry& grouped = footprint_cache_prepare(cache, bar, 1.0f, 11);
  ASSERT_EQ(grouped.rows.size(), 2u);
  EXPECT_FLOAT_EQ(grouped.rows[0].price, 104.0f);
  EXPECT_FLOAT_EQ(grouped.rows[1].price, 115.0f);
  EXPECT_FLOAT_EQ(grouped.rows[0].buy, 4);
  EXPECT_FLOAT_EQ(grouped.rows[0].sell, 6);
  EXPECT_TRUE(grouped.rows[0].is_poc);  // 101 (7) is the poc
  EXPECT_EQ(grouped.rows[1].total_text, "7.00");
  // Deltas are signed, a balanced row and bar included.
  EXPECT_EQ(grouped.rows[0].delta_text, "-2.00");
  EXPECT_EQ(grouped.rows[1].delta_text, "+5.00");
  const FootprintCacheEntry& even = footprint_cache_prepare(cache, bar_of(60000, {{100, 2, 2}}), 1.0f, 1);
  EXPECT_EQ(even.rows[0].delta_text, "+0");
  EXPECT_EQ(even.delta_text, "+0");
  const FootprintCacheEntry* before = &footprint_cache_prepare(cache, bar, 1.0f, 11);
  EXPECT_EQ(before->rows.size(), 2u);  // unchanged: kept
  bar.levels[111].buy += 1;            // one more trade
  bar.buy_volume += 1;
  EXPECT_FLOAT_EQ(footprint_cache_prepare(cache, bar, 1.0f, 11).rows[1].buy, 7);
  for (int i = 1; i <= 205; ++i) footprint_cache_prepare(cache, bar_of(i * 60000LL, {{1, 1, 1}}), 1.0f, 1);
  EXPECT_EQ(cache.size(), 200u);
}

// Grouped rows each fill their own bucket: whichever levels of a bucket traded (one at its
// bottom, one at its top, all of them), no row reaches into another and rows of neighbouring
// buckets are 1 px apart.
TEST(FootprintOverlay, GroupedRowsNeverOverlapAndKeepAOnePixelGap) {
  struct Case {
    float tick;
    std::uint64_t k;
    std::vector<float> ticks;  // the traded levels, in ticks
  };
  const Case cases[] = {
      {1.0f, 11, {99, 109, 110, 120, 121, 131, 132}},
      {0.5f, 4, {6000, 6003, 6004, 6005, 6011, 6012, 6019}},
      {0.01f, 7, {700, 706, 707, 713, 714, 715, 716, 730}},
      {1.0f, 1, {10, 11, 12, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("tick {} k {}", c.tick, c.k));
    chart_types::FootprintBar bar;
    for (float t : c.ticks) bar.levels[t * c.tick] = {1, 1};
    const float lo = c.ticks.front() * c.tick, hi = c.ticks.back() * c.tick;
    const float top = 20, height = 600, pmin = lo - 5 * c.tick, pmax = hi + 5 * c.tick;
    const auto y_of = [&](float price) { return top + (pmax - price) / (pmax - pmin) * height; };
    const float rh = std::fabs(y_of(pmin) - y_of(pmin + c.tick)) * static_cast<float>(c.k);
    FootprintRenderCache cache;
    const FootprintCacheEntry& e = footprint_cache_prepare(cache, bar, c.tick, c.k);
    ASSERT_GE(e.rows.size(), 2u);
    for (std::size_t r = 1; r < e.rows.size(); ++r) {
      // Rows go up in price, so down the screen the later row is above.
      const auto [upper_top, upper_bottom] = footprint_row_span(y_of(e.rows[r].price), rh);
      const auto [lower_top, lower_bottom] = footprint_row_span(y_of(e.rows[r - 1].price), rh);
      EXPECT_NEAR(upper_bottom - upper_top, rh - 1, 1e-2);
      const float gap = lower_top - upper_bottom;
      EXPECT_GE(gap, 1 - 1e-2) << "rows " << r - 1 << " and " << r << " overlap";
      // Neighbouring buckets: exactly the 1 px gap; a bucket between with no trades: a row's room.
      const float buckets_apart = std::round((e.rows[r].price - e.rows[r - 1].price) / (c.tick * c.k));
      EXPECT_NEAR(gap, 1 + (buckets_apart - 1) * rh, 2e-2) << r;
    }
  }
}

TEST(FootprintOverlay, ImbalancesAndRuns) {
  EXPECT_EQ(stacked_imbalance_runs({true, true, false, true, true, true}, 3),
            (std::vector<bool>{false, false, false, true, true, true}));
  EXPECT_EQ(stacked_imbalance_runs({true, false}, 0), (std::vector<bool>{true, false}));
  chart_types::FootprintSettings s;
  s.imbalance_ratio = 0.5f;  // acts as 1
  s.imbalance_threshold_filter = 1;
  std::vector<FootprintCellRow> rows(3);
  rows[0].buy = rows[0].sell = 5;
  rows[1].buy = 9;  // no sell: skipped with skip-zeros on
  rows[2].buy = 0.5f;
  rows[2].sell = 0.6f;  // under the threshold
  auto [buy, sell] = footprint_imbalances(rows, s);
  EXPECT_EQ(buy, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(sell, (std::vector<bool>{true, false, false}));
  s.imbalance_skip_zeros = false;
  EXPECT_TRUE(footprint_imbalances(rows, s).first[1]);
}

// A stamped shape is the shape the draw list makes at that place: same vertices (up to the
// rounding of the move), colours, texture coordinates and triangles.
TEST(FootprintOverlay, StampedShapesAreTheDrawListsOwn) {
  korvane::testing::HeadlessGui gui;
  const ImVec2 size(9.5f, 10.25f), at(1234.375f, 517.625f);
  using Make = std::function<void(ImDrawList*, ImVec2)>;
  const std::pair<const char*, Make> shapes[] = {
      {"rounded fill",
       [&](ImDrawList* d, ImVec2 o) {
         d->AddRectFilled(o, ImVec2(o.x + size.x, o.y + size.y), IM_COL32(96, 220, 130, 80), 1.0f);
       }},
      {"rounded edge",
       [&](ImDrawList* d, ImVec2 o) {
         d->AddRect(ImVec2(o.x + 0.5f, o.y + 0.5f), ImVec2(o.x + size.x - 0.5f, o.y + size.y - 0.5f),
                    IM_COL32(232, 96, 110, 255), 1.0f);
       }},
      {"thick edge",
       [&](ImDrawList* d, ImVec2 o) {
         d->AddRect(ImVec2(o.x + 0.5f, o.y + 0.5f), ImVec2(o.x + size.x - 0.5f, o.y + size.y - 0.5f),
                    IM_COL32(245, 245, 245, 255), 1.5f, 0, 2.5f);
       }},
      {"hairline",
       [&](ImDrawList* d, ImVec2 o) {
         d->AddRect(o, ImVec2(o.x + size.x, o.y + size.y), IM_COL32(0, 0, 0, 160), 0.0f, 0, 0.5f);
       }},
  };
  for (const auto& [name, make] : shapes) {
    gui.frame([&](ImDrawList* dl) {
      const int v0 = dl->VtxBuffer.Size, i0 = dl->IdxBuffer.Size;
      const unsigned int base0 = dl->_VtxCurrentIdx;
      make(dl, at);
      const int v1 = dl->VtxBuffer.Size, i1 = dl->IdxBuffer.Size;
      const unsigned int base1 = dl->_VtxCurrentIdx;
      ShapeStamp stamp(dl, [&](ImDrawList* d) { make(d, ImVec2(0, 0)); });
      ASSERT_EQ(stamp.vtx_count(), v1 - v0) << name;
      ASSERT_EQ(stamp.idx_count(), i1 - i0) << name;
      dl->PrimReserve(stamp.idx_count(), stamp.vtx_count());
      stamp.put(dl, at);
      for (int k = 0; k < v1 - v0; ++k) {
        const ImDrawVert &want = dl->VtxBuffer[v0 + k], &got = dl->VtxBuffer[v1 + k];
        EXPECT_NEAR(got.pos.x, want.pos.x, 1e-3f) << name << " " << k;
        EXPECT_NEAR(got.pos.y, want.pos.y, 1e-3f) << name << " " << k;
        EXPECT_EQ(got.uv.x, want.uv.x);
        EXPECT_EQ(got.uv.y, want.uv.y);
        EXPECT_EQ(got.col, want.col);
      }
      for (int k = 0; k < i1 - i0; ++k)
        EXPECT_EQ(dl->IdxBuffer[i1 + k] - base1, dl->IdxBuffer[i0 + k] - base0) << name << " " << k;
    });
  }
}

TEST(FootprintOverlay, CellColours) {
  chart_types::FpColor c{200, 100, 50, 255};
  EXPECT_EQ(footprint_cell_color(c, 1.0f, false), kit::premultiply({200, 100, 50, 110}));
  EXPECT_EQ(footprint_cell_color(c, 1.0f, true), kit::premultiply({190, 95, 48, 210}));
  EXPECT_EQ(footprint_cell_color(c, 0.0f, true), kit::premultiply({110, 55, 28, 70}));
}

TEST(FootprintOverlay, FrameKeepsOnlyTheDrawnBarsInTheCache) {
  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  set_chart_type(st, 8);
  auto s = std::make_shared<market::CandleSeries>();
  chart_types::LiveFootprint fp;
  for (int i = 0; i < 60; ++i) {
    market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
    fp.completed.push_back(bar_of(i * 60000LL, {{98, 1, 2}, {100, 3, 1}, {102, 2, 2}}));
  }
  auto frame = [&] {
    ChartPanelContext ctx = panel_inputs(theme, s, prefs, &fp);
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  };
  frame();
  frame();
  EXPECT_FALSE(st.studies.footprint_cache.empty());
  EXPECT_LE(st.studies.footprint_cache.size(), st.viewport.visible_count + 1);
  EXPECT_TRUE(st.studies.footprint_cache.contains(59 * 60000LL));
}

// The last-price line lies over the footprint overlay: in the draw list it follows the overlay's
// bars (the grey outlines drawn while the footprint has no trades yet).
TEST(FootprintOverlay, TheLastPriceLineIsDrawnOverTheOverlay) {
  korvane::testing::HeadlessGui gui;
  ui::ThemeColors theme = ui::default_theme();
  theme.current_price_line = kit::rgba(1, 2, 3, 255);  // found by its colour
  const ImU32 line_colour = kit::to_imu32(theme.current_price_line), bar_colour = IM_COL32(50, 56, 68, 255);
  AssetClassPrefsMap prefs;
  ChartViewState st;
  set_chart_type(st, 8);
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
  int bar = -1, line = -1;
  for (int i = 0; i < 3; ++i) {
    ChartPanelContext ctx = panel_inputs(theme, s, prefs);
    gui.frame([&](ImDrawList* dl) {
      draw_chart_panel(ctx, 1, &st);
      bar = line = -1;
      for (int v = 0; v < dl->VtxBuffer.Size; ++v) {
        const ImU32 c = dl->VtxBuffer[v].col;
        if (bar < 0 && c == bar_colour) bar = v;
        if (line < 0 && c == line_colour) line = v;
      }
    });
  }
  ASSERT_GE(bar, 0) << "no footprint bars";
  ASSERT_GE(line, 0) << "no last-price line";
  EXPECT_GT(line, bar);
}

TEST(FootprintOverlay, ZoomPillAndSummaryLineAtTheirSizesAndFaces) {
  korvane::testing::HeadlessGui gui(ImVec2(1000, 600));
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  set_chart_type(st, 8);
  st.studies.footprint_settings.show_summary_overlay = true;
  auto s = std::make_shared<market::CandleSeries>();
  chart_types::LiveFootprint fp;
  for (int i = 0; i < 400; ++i) {
    market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
    fp.completed.push_back(bar_of(i * 60000LL, {{98, 1, 2}, {100, 3, 1}, {102, 2, 2}}));
  }
  for (int i = 0; i < 3; ++i) {
    ChartPanelContext ctx = panel_inputs(theme, s, prefs, &fp);
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  }
  std::string pill, summary;
  for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
    const std::string_view face = g.font->ConfigData->Name;
    if (std::abs(g.size - 11.0f) < 0.25f && face.starts_with("Proportional@")) pill += static_cast<char>(g.code);
    if (std::abs(g.size - 10.0f) < 0.25f && face.starts_with("Monospace@")) summary += static_cast<char>(g.code);
  }
  EXPECT_NE(pill.find("Zoomintorevealfootprintcells"), std::string::npos) << pill;
  EXPECT_NE(summary.find("B:"), std::string::npos) << summary;
}

// Zoomed in on a few ticks, wide numbers in narrow cells: each number stays inside its own half
// of the cell and off the outlines along its edge (shrunk, or left out when even the smallest
// size is too wide), never reaching the neighbouring half or cell.
// Cell numbers stay clear of their cell's edges; a two-sided cell shows both its numbers or
// neither: a number alone ("46K", or the "0" of an empty side) cannot tell which side it is.
TEST(FootprintOverlay, CellNumbersStayInsideTheirCells) {
  const float prices[] = {99, 100, 101, 102};
  for (const chart_types::ProfileMode mode :
       {chart_types::ProfileMode::Standard, chart_types::ProfileMode::Volume, chart_types::ProfileMode::Delta}) {
    std::size_t numbers = 0;
    for (const float spacing : {40.0f, 60.0f}) {
      korvane::testing::HeadlessGui gui(ImVec2(1000, 600));
      ui::ThemeColors theme = ui::default_theme();
      AssetClassPrefsMap prefs;
      ChartViewState st;
      set_chart_type(st, 8);
      st.studies.footprint_settings.render_mode = mode;
      st.studies.footprint_settings.show_summary_overlay = false;
      st.studies.footprint_tick_size = 1.0f;
      st.viewport.bar_spacing = spacing;
      auto s = std::make_shared<market::CandleSeries>();
      chart_types::LiveFootprint fp;
      for (int i = 0; i < 60; ++i) {
        market::candle_series_push(*s, {i * 60000LL, 99, 102, 99, 101, 10});
        fp.completed.push_back(
            bar_of(i * 60000LL, {{99, 1234.5f, 98765.f}, {100, 3.25f, 0.125f}, {101, 45678.f, 0}, {102, 250, 0}}));
      }
      Rect plot{};
      for (int i = 0; i < 3; ++i) {
        ChartPanelContext ctx = panel_inputs(theme, s, prefs, &fp);
        gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
        if (ctx.plot_rect) plot = *ctx.plot_rect;
      }
      ASSERT_GE(st.viewport.bar_spacing, 30.0f);
      const float hw = (st.viewport.bar_spacing - 2.0f) / 2.0f;
      // Per cell (bar, row): whether a number stands in its left and in its right half.
      std::map<std::pair<long, int>, std::pair<bool, bool>> sides;
      for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
        const bool digit = (g.code >= '0' && g.code <= '9') || g.code == '.' || g.code == 'K';
        const ImFontGlyph* glyph = g.font->FindGlyphNoFallback(g.code);
        if (!digit || glyph == nullptr) continue;
        const float scale = g.size / g.font->FontSize;
        const ImVec2 max(g.pos.x + (glyph->X1 - glyph->X0) * scale, g.pos.y + (glyph->Y1 - glyph->Y0) * scale);
        const float cy = (g.pos.y + max.y) / 2.0f;
        if (g.size > 11.25f || g.pos.x < plot.left || max.x > plot.right || cy < plot.top + 60.0f ||
            cy > plot.bottom - 30.0f)
          continue;  // not a cell number: legend, axes, watermark
        const double pos = renderer::viewport_position(st.viewport) + (g.pos.x - plot.left) / st.viewport.bar_spacing;
        const float xc = bar_center_x(st.viewport, std::floor(pos), plot.left);
        const std::string where = fmt::format("mode {} glyph {} at {}..{}, cell {}±{}", static_cast<int>(mode),
                                              static_cast<char>(g.code), g.pos.x, max.x, xc, hw);
        // Clear of the cell's edge, where the imbalance and POC outlines run: a digit there reads cut.
        EXPECT_GE(g.pos.x, xc - hw + 2.0f) << where;
        EXPECT_LE(max.x, xc + hw - 2.0f) << where;
        if (mode == chart_types::ProfileMode::Standard) {
          EXPECT_FALSE(g.pos.x < xc - 0.5f && max.x > xc + 0.5f) << where;
          int row = 0;
          for (int r = 1; r < 4; ++r)
            if (std::fabs(price_to_y(st.viewport, prices[r], plot.top) - cy) <
                std::fabs(price_to_y(st.viewport, prices[row], plot.top) - cy))
              row = r;
          auto& [left, right] = sides[{static_cast<long>(std::floor(pos)), row}];
          (max.x <= xc ? left : right) = true;
        }
        ++numbers;
      }
      for (const auto& [cell, side] : sides)
        EXPECT_TRUE(side.first && side.second) << "bar " << cell.first << " price " << prices[cell.second] << ": "
                                               << (side.first ? "sell" : "buy") << " alone at spacing " << spacing;
    }
    EXPECT_GT(numbers, 0u) << "mode " << static_cast<int>(mode);  // the short numbers are still shown
  }
  EXPECT_EQ(footprint_cell_text_size(10.0f, 11.0f, 12.0f), 11.0f);
  EXPECT_FLOAT_EQ(*footprint_cell_text_size(20.0f, 11.0f, 16.0f), 8.8f);
  EXPECT_EQ(footprint_cell_text_size(40.0f, 11.0f, 16.0f), std::nullopt);
  EXPECT_FLOAT_EQ(*footprint_pair_text_size(20.0f, 10.0f, 11.0f, 16.0f), 8.8f) << "both at the smaller size";
  EXPECT_EQ(footprint_pair_text_size(40.0f, 5.0f, 11.0f, 16.0f), std::nullopt) << "the short side is not shown alone";
}

TEST(FootprintOverlay, SummaryLineKeepsClearOfTheLegend) {
  for (const Rect plot : {Rect{0, 0, 800, 500}, Rect{40, 30, 1600, 900}}) {
    const auto [x, y] = footprint_summary_anchor(plot.left, plot.right, plot.bottom);
    // The line is about 260 points wide, centred on (x, y), drawn upwards from it.
    const Rect line{x - 130, y - 14, x + 130, y};
    const Rect legend{plot.left, plot.top, plot.left + 420, plot.top + 60};
    EXPECT_TRUE(line.bottom <= plot.bottom && line.top > legend.bottom);
    EXPECT_TRUE(line.right < plot.right - 28);  // left of the follow-latest button
    // Above the volume band, whose bars are drawn over it.
    const float band_h = 80.0f;
    EXPECT_LE(footprint_summary_anchor(plot.left, plot.right, plot.bottom, band_h).second, plot.bottom - band_h);
  }
}

}  // namespace
}  // namespace korvane::chart
