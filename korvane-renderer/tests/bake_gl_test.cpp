// Bakes small known series into a chart texture under Mesa and reads the pixels back at the
// positions the viewport maths gives. No golden images: only colours at chosen points.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "korvane-core/kit/clock.h"
#include "korvane-renderer/bake.h"
#include "korvane-renderer/tests/gl_context.h"
#include "testing/display.h"

namespace korvane::renderer {
namespace {

using Px = std::array<int, 4>;

// Each test runs on a new fixture object, so the context, the clock and the renderer start afresh
// and render counts begin at zero. The tests share one pattern: callback() describes a chart,
// bake_chart_texture() draws it, and at() or near_column() turns a point in chart units into a
// texel and reads its colour.
class BakeGl : public ::testing::Test {
 protected:
  // gl_ is a member and so is built before SetUp runs; the renderer is created only once that
  // context is known to exist.
  void SetUp() override {
    if (!gl_.ok()) KORVANE_SKIP_WITHOUT_DISPLAY(gl_.error());
    auto r = ChartRenderer::create(clock_);
    ASSERT_TRUE(r.has_value()) << r.error();
    renderer_ = std::move(*r);
  }

  // 300 x 200 points, 100 points per bar, prices 0..30, no grid, no volume band.
  ChartPaintCallback callback(std::uint8_t type, std::shared_ptr<const market::CandleSeries> s) {
    ChartPaintCallback cb;
    // Each part of a candle has its own pure colour, so one pixel tells which part was drawn:
    // entries 3 to 5 are body, border and wick of rising bars, 6 to 8 those of falling bars.
    cb.colors = {{{0.1f, 0.1f, 0.1f, 1},
                  {1, 1, 1, 0},
                  {1, 1, 1, 1},
                  {0, 1, 0, 1},
                  {0, 0, 1, 1},
                  {1, 1, 0, 1},
                  {1, 0, 0, 1},
                  {1, 0, 1, 1},
                  {0, 1, 1, 1}}};
    cb.has_target = true;
    // Sides round up to a multiple of 32: 300 points give 320 texels and 200 give 224. The texture
    // is thus larger than the pane, and points must be scaled before a texel is read.
    cb.target_width = render_target_side(300, 1);
    cb.target_height = render_target_side(200, 1);
    cb.clear_color = {0.1, 0.1, 0.1, 1};
    // The move leaves s null, which is why total is read through cb.series below.
    cb.series = std::move(s);
    cb.viewport.width = 300;
    cb.viewport.height = 200;
    cb.viewport.bar_spacing = 100;
    cb.viewport.visible_count = 5;
    cb.viewport.total = cb.series->size();
    cb.viewport.price_min = 0;
    cb.viewport.price_max = 30;
    cb.viewport.volume_overlay = false;
    cb.chart_type = type;
    cb.chart_id = 7;
    return cb;
  }

  // The pixel at pane point (x points, price), as the panel maps it onto the stretched texture.
  Px at(const ChartPaintCallback& cb, float x_points, float price) {
    auto pixels = renderer_->read_target_pixels(cb.chart_id);
    int w = static_cast<int>(cb.target_width), h = static_cast<int>(cb.target_height);
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(w * h * 4));
    // The point must lie inside the pane, as nothing is clamped here: x 50 and price 15 give
    // column 53 (50 / 300 * 320 = 53.3) and row 112, while price 0 would give row 224, one past
    // the last.
    int px = static_cast<int>(x_points / cb.viewport.width * static_cast<float>(w));
    int py = static_cast<int>(pane_price_y(cb.viewport, price) * static_cast<float>(h));
    std::size_t o = (static_cast<std::size_t>(py) * w + px) * 4;
    return {pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
  }

  // Whether any pixel within `radius` rows of the point has this colour (thin lines).
  bool near_column(const ChartPaintCallback& cb, float x_points, float price, Px want, int radius, int tol = 8) {
    auto pixels = renderer_->read_target_pixels(cb.chart_id);
    int w = static_cast<int>(cb.target_width), h = static_cast<int>(cb.target_height);
    int px = static_cast<int>(x_points / cb.viewport.width * static_cast<float>(w));
    int py = static_cast<int>(pane_price_y(cb.viewport, price) * static_cast<float>(h));
    // The search covers five columns and 2 * radius + 1 rows, cut at the texture edges; radius
    // widens the rows only.
    for (int x = std::max(px - 2, 0); x <= std::min(px + 2, w - 1); ++x) {
      for (int y = std::max(py - radius, 0); y <= std::min(py + radius, h - 1); ++y) {
        std::size_t o = (static_cast<std::size_t>(y) * w + x) * 4;
        bool ok = true;
        // The tolerance holds for each channel by itself, and alpha is not compared.
        for (int c = 0; c < 3; ++c) ok = ok && std::abs(pixels[o + c] - want[c]) <= tol;
        if (ok) return true;
      }
    }
    return false;
  }

  // The fields are time, open, high, low, close and volume. The sampled points in the tests are
  // worked out from these numbers, so a changed bar moves them.
  static std::shared_ptr<const market::CandleSeries> three_bars() {
    auto s = std::make_shared<market::CandleSeries>();
    market::candle_series_push(*s, {0, 10, 25, 5, 20, 100});       // rising
    market::candle_series_push(*s, {60000, 20, 22, 8, 12, 50});    // falling
    market::candle_series_push(*s, {120000, 12, 28, 11, 26, 25});  // rising
    return s;
  }

  // Members are destroyed in reverse order, so renderer_ goes while the context in gl_ still
  // exists. Keep gl_ declared before renderer_.
  testing::GlContext gl_;
  std::shared_ptr<kit::ManualClock> clock_ = std::make_shared<kit::ManualClock>();
  std::unique_ptr<ChartRenderer> renderer_;
};

// The clear colour 0.1 scales to 25.5 of 255 and is read back as 26.
constexpr Px kBg{26, 26, 26, 255};
constexpr Px kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255};
constexpr Px kRed{255, 0, 0, 255}, kMagenta{255, 0, 255, 255}, kCyan{0, 255, 255, 255};

TEST_F(BakeGl, CandlesShowBodyBorderAndWickColours) {
  auto cb = callback(0, three_bars());
  EXPECT_EQ(renderer_->bake_chart_texture(cb), BakeDecision::Bake);
  // Bar 0: centre 50 points, body 10..20, wick up to 25, body half-width 35 points.
  EXPECT_EQ(at(cb, 50, 15), kGreen);
  EXPECT_EQ(at(cb, 50, 23), kYellow);
  // The body starts at 50 - 35 = 15 points, which is texel 16 exactly; 15.5 points also fall in
  // texel 16, the first column of the border.
  EXPECT_EQ(at(cb, 15.5f, 15), kBlue);
  EXPECT_EQ(at(cb, 50, 28), kBg);
  // Bar 1: centre 150, body 12..20 falling, wick down to 8.
  EXPECT_EQ(at(cb, 150, 16), kRed);
  EXPECT_EQ(at(cb, 150, 9.5f), kCyan);
  EXPECT_EQ(at(cb, 184.5f, 16), kMagenta);
  // Right of the last bar: background.
  EXPECT_EQ(at(cb, 290, 15), kBg);
  ASSERT_TRUE(renderer_->texture_of(7).has_value());
}

TEST_F(BakeGl, IdenticalInputsBakeOnceAndTicksAreThrottled) {
  auto cb = callback(0, three_bars());
  renderer_->bake_chart_texture(cb);
  EXPECT_EQ(renderer_->bake_chart_texture(cb), BakeDecision::Skip);
  EXPECT_EQ(renderer_->render_count(7), 1u);
  // A copy with the same bars and only the last close changed stands for a live tick. The baked
  // series itself stays as it was.
  auto ticked = std::make_shared<market::CandleSeries>(*cb.series);
  ticked->close.back() = 27;
  cb.series = ticked;
  EXPECT_EQ(renderer_->bake_chart_texture(cb), BakeDecision::Throttled);
  // The BakeKey test in records_test.cpp puts the hold for ticks at 250 ms, so 300 ms is past it.
  // The throttled call before did not add to the render count.
  clock_->advance(std::chrono::milliseconds(300));
  EXPECT_EQ(renderer_->bake_chart_texture(cb), BakeDecision::Bake);
  EXPECT_EQ(renderer_->render_count(7), 2u);
}

TEST_F(BakeGl, OhlcBarsUseTheFixedColours) {
  auto cb = callback(1, three_bars());
  renderer_->bake_chart_texture(cb);
  // These colours do not come from cb.colors, whose entries are all different from them.
  const Px up{8, 153, 129, 255}, down{242, 54, 69, 255};
  EXPECT_TRUE(near_column(cb, 50.5f, 15, up, 1));  // stem
  EXPECT_TRUE(near_column(cb, 35, 10, up, 2));     // open tick, left
  EXPECT_TRUE(near_column(cb, 66, 20, up, 2));     // close tick, right
  EXPECT_TRUE(near_column(cb, 150.5f, 15, down, 1));
  EXPECT_EQ(at(cb, 80, 15), kBg);
}

TEST_F(BakeGl, LineAreaAndBaselineDrawTheCloses) {
  for (std::uint8_t type : {3, 4, 5}) {
    // All three types share chart id 7 and the clock stands still, so the change of type alone has
    // to cause a new bake.
    auto cb = callback(type, three_bars());
    renderer_->bake_chart_texture(cb);
    // Midway between bar 0 (close 20) and bar 1 (close 12).
    Px line = type == 5 ? Px{8, 153, 129, 255} : Px{41, 98, 255, 255};
    // Bar 0 closes at 20, above the mid price 15, so the baseline chart draws this whole segment
    // in its upper colour.
    EXPECT_TRUE(near_column(cb, 100, 16, line, 3, 24)) << int(type);
    // Under the line (area) or between the line and the mid baseline (baseline).
    Px under = type == 5 ? at(cb, 155, 13.5f) : at(cb, 100, 6);
    // For type 5 the sample is on the segment from 12 to 26: at x 155 the line is at 12.7, so 13.5
    // lies between it and the baseline at 15. For the others price 6 is far below the line at 16.
    if (type == 3)
      EXPECT_EQ(under, kBg);
    else
      EXPECT_NE(under, kBg) << int(type);  // the fill fades towards the baseline
  }
}

TEST_F(BakeGl, HistogramRisesFromTheBottom) {
  auto cb = callback(6, three_bars());
  renderer_->bake_chart_texture(cb);
  EXPECT_EQ(at(cb, 50, 3), kGreen);
  EXPECT_EQ(at(cb, 150, 3), kRed);
  // Bar 1 closes at 12, so its column ends below price 14.
  EXPECT_EQ(at(cb, 150, 14), kBg);
}

TEST_F(BakeGl, CompareModeDrawsALineWhateverTheType) {
  auto cb = callback(0, three_bars());
  cb.compare_mode = true;
  renderer_->bake_chart_texture(cb);
  // Point (50, 15) is inside the body of bar 0 when candles are drawn, so anything but green shows
  // that none were.
  EXPECT_NE(at(cb, 50, 15), kGreen);
  EXPECT_TRUE(near_column(cb, 100, 16, {41, 98, 255, 255}, 3, 24));
}

TEST_F(BakeGl, EmptySeriesShowsTheBackgroundAndSingleBarItsBody) {
  auto cb = callback(0, std::make_shared<market::CandleSeries>());
  // A bake without bars still has to clear the target.
  renderer_->bake_chart_texture(cb);
  EXPECT_EQ(at(cb, 50, 15), kBg);
  EXPECT_EQ(at(cb, 150, 5), kBg);

  auto one = std::make_shared<market::CandleSeries>();
  market::candle_series_push(*one, {0, 20, 22, 8, 12, 1});
  auto cb1 = callback(0, one);
  // A separate chart id gives this bake its own target, so at() cannot read the empty chart's
  // pixels.
  cb1.chart_id = 8;
  renderer_->bake_chart_texture(cb1);
  EXPECT_EQ(at(cb1, 50, 16), kRed);
}

TEST_F(BakeGl, VolumeBandAtTheBottomOnlyForBarTypes) {
  auto cb = callback(0, three_bars());
  cb.viewport.volume_overlay = true;
  cb.viewport.volume_fraction = 0.2f;
  renderer_->bake_chart_texture(cb);
  auto pixels = renderer_->read_target_pixels(7);
  int w = static_cast<int>(cb.target_width), h = static_cast<int>(cb.target_height);
  // Reads by texel because at() maps prices, and with the overlay on the price area ends above the
  // band.
  auto pixel = [&](int x, int y) {
    std::size_t o = (static_cast<std::size_t>(y) * w + x) * 4;
    return Px{pixels[o], pixels[o + 1], pixels[o + 2], pixels[o + 3]};
  };
  // Bar 0 has the largest volume: its band column is tinted near the bottom edge.
  EXPECT_NE(pixel(53, h - 3), kBg);
  // Column 316 is about 296 points, in the gap right of bar 2. That bar's volume reaches this row,
  // so only its width keeps the texel clear.
  EXPECT_EQ(pixel(316, h - 3), kBg);
}

TEST_F(BakeGl, TextureKeepsItsNameWhenResizedAndPruneFreesIt) {
  auto cb = callback(0, three_bars());
  renderer_->bake_chart_texture(cb);
  auto name = renderer_->texture_of(7);
  // The new width must lead to a bake at once, with the clock unmoved, and must reuse the texture
  // name so that a name handed out earlier stays valid.
  cb.target_width = 640;
  renderer_->bake_chart_texture(cb);
  EXPECT_EQ(renderer_->texture_of(7), name);
  EXPECT_EQ(renderer_->render_count(7), 2u);
  // The list names the charts to keep; 7 is not on it, so its state and texture go.
  std::uint32_t keep[] = {8};
  renderer_->prune_chart_gpu_states(keep);
  EXPECT_EQ(renderer_->state_count(), 0u);
  EXPECT_FALSE(renderer_->texture_of(7).has_value());
}

TEST_F(BakeGl, HeatmapImageUploadsOncePerImageObject) {
  auto img = std::make_shared<HeatmapImage>();
  img->width = 2;
  img->height = 2;
  img->pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0};
  renderer_->prepare_heatmap_texture({img, 3});
  auto name = renderer_->heatmap_texture_of(3);
  ASSERT_TRUE(name.has_value());
  renderer_->prepare_heatmap_texture({img, 3});
  EXPECT_EQ(renderer_->heatmap_texture_of(3), name);
  // An image with nothing set removes the texture held under the key.
  renderer_->prepare_heatmap_texture({std::make_shared<HeatmapImage>(), 3});
  EXPECT_FALSE(renderer_->heatmap_texture_of(3).has_value());
}

// An image made from the one the texture holds sends only its changed columns.
TEST_F(BakeGl, HeatmapImageChangedColumnsOnly) {
  auto texels = [&](std::uint32_t name) {
    std::vector<std::uint8_t> out(3 * 2 * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    // A row is 3 * 4 = 12 bytes, already a multiple of 4, so the rows come back without padding
    // and fit the 24 bytes of out.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  };
  auto first = std::make_shared<HeatmapImage>();
  first->width = 3;
  first->height = 2;
  first->pixels.assign(3 * 2 * 4, 10);
  first->serial = 7;
  renderer_->prepare_heatmap_texture({first, 4});
  auto name = renderer_->heatmap_texture_of(4);
  ASSERT_TRUE(name.has_value());

  auto next = std::make_shared<HeatmapImage>(*first);
  next->pixels.assign(3 * 2 * 4, 20);  // all differ, column 1 is the one said to
  next->serial = 8;
  // base names the serial the texture must already hold for a partial upload to be right.
  next->base = 7;
  // The range is half open: {1, 2} is column 1 alone.
  next->changed = {{1, 2}};
  renderer_->prepare_heatmap_texture({next, 4});
  auto got = texels(*name);
  // Texels run row by row, so px % 3 is the column: texels 1 and 4 become 20 and the rest keep 10.
  for (std::size_t px = 0; px < 6; ++px) EXPECT_EQ(got[px * 4], px % 3 == 1 ? 20 : 10) << px;

  // Based on an image the texture does not hold: all of it.
  auto other = std::make_shared<HeatmapImage>(*next);
  other->pixels.assign(3 * 2 * 4, 30);
  other->serial = 9;
  // The texture now holds serial 8, not 5. The changed range copied from next must therefore be
  // ignored, or columns 0 and 2 would stay at 10.
  other->base = 5;
  renderer_->prepare_heatmap_texture({other, 4});
  got = texels(*name);
  for (std::size_t px = 0; px < 6; ++px) EXPECT_EQ(got[px * 4], 30) << px;
}

}  // namespace
}  // namespace korvane::renderer
