// The heatmap image built from depth snapshots: rows, gap copies, normalisation, colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/overlays/heatmap_image.h"
#include "korvane-app/chart/overlays/heatmap_layer.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

market::HeatmapColumn column(std::int64_t t, std::vector<market::HeatmapRow> rows, float row_height = 1.0f) {
  market::HeatmapColumn c;
  c.time = t;
  c.mid = 100;
  c.row_height = row_height;
  c.rows = std::move(rows);
  return c;
}

const HeatmapImageBuilt& built(const std::variant<HeatmapImageBuilt, std::string>& r) {
  EXPECT_TRUE(std::holds_alternative<HeatmapImageBuilt>(r)) << std::get<std::string>(r);
  return std::get<HeatmapImageBuilt>(r);
}

TEST(HeatmapImage, RowsAreClampedAndBucketsLandOnTheirLines) {
  std::vector<market::HeatmapColumn> cols{column(0, {{90, 5, 0}, {109, 0, 7}})};
  HeatmapImageInput in{0, 1000, 250, 90, 110, 100};
  chart_types::HeatmapSettings s;
  s.intensity_threshold = 0;
  for (auto [asked, want] : {std::pair{10u, 40u}, std::pair{5000u, 900u}, std::pair{100u, 100u}}) {
    s.price_rows = asked;
    EXPECT_EQ(built(build_heatmap_image(cols, s, in)).image->height, want) << asked;
  }
  s.price_rows = 40;  // 0.5 per bucket: row 90 (90.5) is bucket 1, row 109 (109.5) bucket 39
  auto b = built(build_heatmap_image(cols, s, in));
  ASSERT_EQ(b.image->width, 100u);
  auto alpha = [&](std::uint32_t line, std::uint32_t x) { return b.image->pixels[(line * 100 + x) * 4 + 3]; };
  EXPECT_GT(alpha(40 - 1 - 1, 0), 0);
  EXPECT_GT(alpha(0, 0), 0);
  EXPECT_EQ(alpha(20, 0), 0);  // nothing rests in between
  EXPECT_EQ(b.column_count, 1u);
}

TEST(HeatmapImage, GapsAreFilledOnlyWhenLongAndAtMost32Times) {
  std::vector<market::HeatmapColumn> two{column(0, {{1, 1, 1}}), column(625, {{1, 1, 1}})};  // 2.5 steps
  HeatmapImageInput in{0, 30000, 250, 0, 10, 100};
  chart_types::HeatmapSettings s;
  EXPECT_EQ(built(build_heatmap_image(two, s, in)).column_count, 2u);
  two[1].time = 25000;  // 100 steps: 32 copies of the first
  EXPECT_EQ(built(build_heatmap_image(two, s, in)).column_count, 34u);
  two[0].rows.clear();  // an empty snapshot is not copied
  EXPECT_EQ(built(build_heatmap_image(two, s, in)).column_count, 1u);
}

TEST(HeatmapImage, StatusTextsWhenNothingCanBeDrawn) {
  chart_types::HeatmapSettings s;
  HeatmapImageInput in{0, 1000, 250, 90, 110, 100};
  EXPECT_EQ(std::get<std::string>(build_heatmap_image({}, s, in)), kHeatmapNoSnapshots);
  std::vector<market::HeatmapColumn> far{column(0, {{5000, 3, 3}})};
  EXPECT_EQ(std::get<std::string>(build_heatmap_image(far, s, in)), kHeatmapNoLiquidity);
}

TEST(HeatmapImage, PercentileReferenceAndBidTint) {
  // Values 1..4 in four buckets; with the 50th percentile as reference (0.2 acts as 0.5) the
  // value 3 and above are full intensity, with 1.0 only the largest.
  std::vector<market::HeatmapColumn> cols{column(0, {{90, 1, 0}, {95, 2, 0}, {100, 3, 0}, {105, 4, 0}})};
  HeatmapImageInput in{0, 1000, 250, 90, 110, 10};
  chart_types::HeatmapSettings s;
  s.price_rows = 40;
  s.use_log_scale = false;
  s.intensity_threshold = 0;
  s.intensity_gamma = 1;
  s.colormap = market::HeatmapColormap::Grayscale;
  auto line_alpha = [&](const HeatmapImageBuilt& b, float price) {
    const auto bucket = static_cast<std::uint32_t>((price + 0.5f - 90.0f) / 0.5f);
    return b.image->pixels[((40 - 1 - bucket) * 10) * 4 + 3];
  };
  s.max_percentile = 0.2f;
  auto half = built(build_heatmap_image(cols, s, in));
  EXPECT_EQ(line_alpha(half, 100), 255);
  EXPECT_EQ(line_alpha(half, 105), 255);
  EXPECT_LT(line_alpha(half, 95), 255);
  s.max_percentile = 1.0f;
  auto top = built(build_heatmap_image(cols, s, in));
  EXPECT_EQ(line_alpha(top, 105), 255);
  EXPECT_LT(line_alpha(top, 100), 255);

  // Only bid size with the split on: the bid tint shows under the colormap colour.
  s.split_bid_ask = true;
  s.intensity_gamma = 4;  // a faint colormap colour, so the tint dominates
  s.bid_tint = {0, 0, 255, 255};
  s.ask_tint = {255, 0, 0, 255};
  auto tinted = built(build_heatmap_image(cols, s, in));
  const std::uint8_t* px = &tinted.image->pixels[((40 - 1 - 1) * 10) * 4];  // price 90: the smallest
  EXPECT_EQ(px[3], 255);
  EXPECT_GT(px[2], px[0]);
}

// A stream of batches into a bounded buffer (new columns, the oldest dropped, gaps, empty
// snapshots): each updated image is the full build's with the reference the update kept, that
// reference is within one colour step of the full build's own, and the columns outside the
// changed ranges are the previous image's.
TEST(HeatmapImage, UpdatesMatchAFullBuild) {
  struct Case {
    const char* name;
    bool log, split, fixed, whole_sizes, slide;
    float threshold, min_px, percentile;
    bool resize = false;
  };
  const Case cases[] = {
      {"log, whole sizes", true, false, false, true, false, 0.05f, 1, 0.98f},
      {"log, fractional sizes", true, false, false, false, false, 0.05f, 1, 0.98f},
      {"linear, split", false, true, false, true, false, 0.1f, 1, 0.9f},
      {"fixed pixels", true, false, true, true, false, 0.0f, 2, 1.0f},
      {"wide columns", false, false, false, false, false, 0.2f, 6, 0.95f},
      {"window moving with the snapshots", true, false, false, false, true, 0.05f, 1, 0.98f},
      {"width changing", true, true, false, true, false, 0.05f, 1, 0.98f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chart_types::HeatmapSettings s;
    s.price_rows = 64;
    s.use_log_scale = c.log;
    s.split_bid_ask = c.split;
    s.bid_tint = {40, 90, 230, 200};
    s.ask_tint = {230, 60, 50, 160};
    s.alignment = c.fixed ? chart_types::HeatmapAlignment::FixedPixels : chart_types::HeatmapAlignment::Candle;
    s.intensity_threshold = c.threshold;
    s.min_column_px = c.min_px;
    s.max_percentile = c.percentile;
    HeatmapImageInput in{0, 120'000, 250, 95, 105, 333};
    std::mt19937 rng(7);
    std::int64_t t = 0;
    std::int32_t mid_row = 1000;
    auto snapshot = [&] {
      std::vector<market::HeatmapRow> rows;
      if (rng() % 17 != 0) {  // now and then a snapshot with no rows
        mid_row += static_cast<std::int32_t>(rng() % 3) - 1;
        for (std::int32_t r = mid_row - 30; r < mid_row + 30; ++r) {
          const float size = c.whole_sizes ? static_cast<float>(1 + rng() % 9)
                                           : std::uniform_real_distribution<float>(0.01f, 40.0f)(rng);
          rows.push_back({r, r < mid_row ? size : 0.0f, r >= mid_row ? size : 0.0f});
        }
      }
      auto col = column(t, std::move(rows), 0.1f);
      col.mid = static_cast<float>(mid_row) * 0.1f;
      t += rng() % 11 == 0 ? 250 * 12 : 250;  // a gap now and then
      return col;
    };
    std::deque<market::HeatmapColumn> buffer;
    for (int i = 0; i < 150; ++i) buffer.push_back(snapshot());
    auto move_window = [&] {
      if (!c.slide) return;
      in.to = t;  // the next snapshot's time: all taken ones are in
      in.from = std::max<std::int64_t>(in.to - 30'000, 0);
    };
    std::vector<market::HeatmapColumn> all;
    auto in_window = [&] {
      all.clear();
      for (const auto& col : buffer)
        if (col.time >= in.from && col.time <= in.to) all.push_back(col);
    };
    move_window();
    in_window();
    HeatmapImageState st;
    auto first = heatmap_image_rebuild(st, all, s, in);
    std::shared_ptr<renderer::HeatmapImage> image = built(first).image;
    int partial = 0;
    for (int step = 0; step < 60 && t <= in.to; ++step) {
      std::vector<market::HeatmapColumn> added;
      for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) added.push_back(snapshot());
      buffer.insert(buffer.end(), added.begin(), added.end());
      move_window();
      if (c.resize && step % 4 == 3) in.plot_width = 333.0f + static_cast<float>(step % 3) * 41.5f;
      std::erase_if(added, [&](const market::HeatmapColumn& col) { return col.time > in.to; });  // as the frame asks
      std::size_t dropped = 0;  // the buffer's own drops that were still in the window
      for (; buffer.size() > 160; buffer.pop_front()) dropped += buffer.front().time >= in.from ? 1 : 0;
      ASSERT_TRUE(heatmap_image_accepts(st, s, in, image.get()));
      const std::vector<std::uint8_t> before = image->pixels;
      const std::uint64_t base = image->serial;
      auto up = heatmap_image_update(st, in, dropped, added, std::move(image));
      const HeatmapImageBuilt got = built(up);
      image = got.image;

      in_window();
      const HeatmapImageBuilt full = built(build_heatmap_image(all, s, in));
      HeatmapImageState fresh;
      const HeatmapImageBuilt same_ref = built(heatmap_image_rebuild(fresh, all, s, in, {}, got.reference));
      EXPECT_EQ(got.column_count, full.column_count) << step;
      EXPECT_EQ(got.column_ms, full.column_ms) << step;
      EXPECT_EQ(got.mid, full.mid) << step;
      EXPECT_LE(std::fabs(got.reference / full.reference - 1.0f), 1.0f / 4096) << step;
      ASSERT_EQ(got.image->pixels, same_ref.image->pixels) << step;
      if (got.reference == full.reference) {
        EXPECT_EQ(got.image->pixels, full.image->pixels) << step;
      }

      const bool resized = got.image->width != before.size() / 4 / got.image->height;
      ASSERT_EQ(got.image->base, resized ? 0 : base);
      std::vector<bool> changed(got.image->width, false);
      for (auto [x0, x1] : got.image->changed)
        for (std::uint32_t x = x0; x < x1; ++x) changed[x] = true;
      for (std::uint32_t y = 0; y < got.image->height; ++y)
        for (std::uint32_t x = 0; x < got.image->width; ++x)
          if (!changed[x])
            for (int b = 0; b < 4; ++b) {
              const std::size_t i = (static_cast<std::size_t>(y) * got.image->width + x) * 4 + b;
              ASSERT_EQ(got.image->pixels[i], before[i]) << step << " x " << x;
            }
      partial += std::count(changed.begin(), changed.end(), false) > 0 ? 1 : 0;
    }
    // Placed by time in a still window, most batches leave most of the image alone; fixed-width
    // columns all move whenever their count changes, and all columns move with the window.
    if (!c.fixed && !c.slide) {
      EXPECT_GT(partial, 10);
    }
  }
}

// The chart frame takes a full buffer's new snapshot (its oldest dropped) as a batch, and the
// image is the full build's; a buffer that lost more than it could tell is built again.
TEST(HeatmapImage, ChartFramesTakeNewSnapshotsAsBatches) {
  korvane::testing::HeadlessGui gui(ImVec2(900, 600));
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartViewState st;
  st.chart_type = 9;
  st.studies.heatmap_settings.price_rows = 48;
  auto bars = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*bars, {i * 1000LL, 100, 101, 99, 100, 1});
  std::deque<market::HeatmapColumn> buffer;
  std::int64_t t = 0;
  auto push = [&] {
    std::vector<market::HeatmapRow> rows;
    for (std::int32_t r = 990; r < 1010; ++r)
      rows.push_back({r, r < 1000 ? static_cast<float>(1 + (r + t / 250) % 5) : 0.0f, r >= 1000 ? 2.0f : 0.0f});
    buffer.push_back(column(t, std::move(rows), 0.1f));
    t += 250;
    if (buffer.size() > 120) buffer.pop_front();
  };
  for (int i = 0; i < 120; ++i) push();
  std::uint64_t revision = 1;
  std::int64_t window_from = 0;
  auto frame = [&] {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = bars;
    ctx.asset_prefs = &prefs;
    ctx.heatmap_window = HeatmapWindow{window_from, 61'000, 250};
    ctx.heatmap_revision = revision;
    ctx.heatmap_snapshots = [&](std::int64_t from, std::int64_t to) {
      std::vector<market::HeatmapColumn> out;
      for (const auto& c : buffer)
        if (c.time >= from && c.time <= to) out.push_back(c);
      return out;
    };
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  };
  frame();
  frame();
  ASSERT_TRUE(st.studies.heatmap_image && st.studies.heatmap_image->state);
  auto check = [&](bool batch) {
    const HeatmapImageCache& cache = *st.studies.heatmap_image;
    const HeatmapImageState& state = *cache.state;
    EXPECT_EQ(cache.image->base != 0, batch);
    std::vector<market::HeatmapColumn> all;
    for (const auto& col : buffer)
      if (col.time >= window_from) all.push_back(col);
    HeatmapImageState fresh;
    auto full = built(heatmap_image_rebuild(fresh, all, st.studies.heatmap_settings, state.in, {}, state.reference));
    EXPECT_EQ(cache.image->pixels, full.image->pixels);
    EXPECT_EQ(cache.column_count, full.column_count);
  };
  for (int i = 0; i < 5; ++i) {
    push();
    ++revision;
    frame();
    check(true);
  }
  for (int i = 0; i < 3; ++i) push();  // three in, three dropped: still one batch
  ++revision;
  frame();
  check(true);
  push();
  window_from = buffer[5].time + 100;  // the window moved on past a few of them
  ++revision;
  frame();
  check(true);
  buffer.erase(buffer.begin(), buffer.begin() + 10);  // dropped with nothing new: built again
  ++revision;
  frame();
  check(false);
}

TEST(HeatmapImage, SettingsHashFollowsColoursOnly) {
  chart_types::HeatmapSettings a, b;
  b.alignment = chart_types::HeatmapAlignment::FixedPixels;
  b.min_column_px = 9;
  EXPECT_EQ(heatmap_settings_hash(a), heatmap_settings_hash(b));
  b.bid_tint.a = 1;
  EXPECT_NE(heatmap_settings_hash(a), heatmap_settings_hash(b));
}

TEST(HeatmapImage, LegendSpanAndWarning) {
  chart_types::HeatmapSettings s;
  auto legend = [&](std::uint64_t cols, std::int64_t window_ms) {
    return heatmap_legend_text(s, cols, 250, window_ms);
  };
  EXPECT_NE(legend(181, 60000).find("181 columns  \u00B7  250 ms  \u00B7  span 45s"), std::string::npos);
  EXPECT_NE(legend(361, 60000).find("span 1.5m"), std::string::npos);
  EXPECT_NE(legend(28801, 60000).find("span 2.0h"), std::string::npos);
  EXPECT_EQ(legend(181, 60000).find("zoom in"), std::string::npos);  // a minute's window: no warning
  EXPECT_NE(legend(181, 1'000'000).find("buffer filling"), std::string::npos);
  s.auto_fit_to_buffer = false;
  EXPECT_NE(legend(181, 1'000'000).find("enable Auto-fit"), std::string::npos);
  EXPECT_EQ(legend(0, 0).find("Heatmap  \u00B7  "), 0u);
}

}  // namespace
}  // namespace korvane::chart
