// What the App hands a chart's panel besides its bars: the depth history of its symbol, the chart's footprint, its
// sweep detector, the stored study settings and the comparison overlays, each seen in what the chart draws after a
// frame.
#include <cmath>
#include <cstdint>
#include <span>

#include <imgui.h>

#include "app_fixture.h"
#include "korvane-app/chart/chart_gpu.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/market/chart_overlay_inputs.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/trade_drain.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/market/trade_ring.h"
#include "korvane-renderer/tests/gl_context.h"

namespace korvane::app {
namespace {

using chart::ChartWindowState;
using testing::AppFixture;
using namespace std::chrono_literals;

constexpr std::int64_t kOverlayT0 = 1'700'000'000'000;
constexpr std::uint8_t kFootprint = static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
constexpr std::uint8_t kHeatmap = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);

market::CandleSeries minute_bars(int n) {
  market::CandleSeries s;
  for (int i = 0; i < n; ++i) {
    const float o = 100.0f + static_cast<float>(i % 7), c = i % 2 ? o + 3 : o - 3;
    market::candle_series_push(s, {kOverlayT0 + i * 60'000LL, o, std::max(o, c) + 1, std::min(o, c) - 1, c, 5});
  }
  return s;
}

// One depth snapshot a second over the last `seconds` of the bars, liquidity around 103.
std::vector<market::HeatmapColumn> snapshots(int bars, int seconds) {
  std::vector<market::HeatmapColumn> out;
  const std::int64_t end = kOverlayT0 + bars * 60'000LL;
  for (int k = 0; k < seconds; ++k) {
    market::HeatmapColumn c;
    c.time = end - (seconds - k) * 1000LL;
    c.row_height = 0.01f;
    c.mid = 103.0f;
    for (int r = -300; r <= 300; r += 10) {
      const bool bid = r < 0;
      c.rows.push_back({10300 + r, bid ? 2.0f + (k % 3) : 0.0f, bid ? 0.0f : 1.0f + (r % 7 == 0 ? 5.0f : 0.0f)});
    }
    c.max = 7.0f;
    out.push_back(std::move(c));
  }
  return out;
}

class ChartOverlayInputs : public AppFixture {
 protected:
  // Every chart on one symbol with one-minute bars, of the given type.
  App& app_with_charts(std::uint8_t chart_type) {
    App& app = make_app();
    for (auto& [id, w] : app.charts.windows) {
      w.view.symbol = "ETHUSDT";
      w.view.chart_type = chart_type;
      w.reload_requested = false;
    }
    app.market->symbols["ETHUSDT"].series = feed::make_locked<market::CandleSeries>(minute_bars(120));
    return app;
  }
  void add_depth_history(App& app, int seconds) {
    auto buffer = feed::make_locked<market::HeatmapBuffer>(market::heatmap_buffer_new(0.01f));
    buffer->write([&](market::HeatmapBuffer& b) { market::heatmap_buffer_ingest(b, snapshots(120, seconds)); });
    app.market->symbols["ETHUSDT"].heatmap_buffer = buffer;
  }
  std::vector<std::uint32_t> visible_charts() {
    std::vector<std::uint32_t> ids;
    for (const docking::PanelId& p : docking::all_tabs(app_->workspaces.model.active_tab()->dock))
      if (p.kind == docking::PanelKind::Chart) ids.push_back(p.instance);
    return ids;
  }
  ChartWindowState& first_visible() {
    auto ids = visible_charts();
    EXPECT_FALSE(ids.empty());
    return app_->charts.windows.at(ids.front());
  }
};

TEST_F(ChartOverlayInputs, HeatmapChartBuildsAndUploadsItsImageFromTheDepthHistory) {
  renderer::testing::GlContext gl;
  App& app = app_with_charts(kHeatmap);
  add_depth_history(app, 600);
  if (gl.ok()) install_chart_gpu(app.charts, clock_);
  start_gui();
  run_frame();
  ChartWindowState& w = first_visible();
  ASSERT_TRUE(w.view.studies.heatmap_image) << "no heatmap image was built";
  EXPECT_GT(w.view.studies.heatmap_image->column_count, 100u);
  const auto& bytes = w.view.studies.heatmap_image->image->pixels;
  EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })) << "an empty image";
  if (app.charts.gpu.installed()) {
    ASSERT_FALSE(app.charts.gpu.heatmap_uploads()->empty());
    // The frame that brought the image draws it: the upload puts its texture into that frame.
    ImDrawData* drawn = ImGui::GetDrawData();
    ASSERT_NE(drawn, nullptr);
    const auto placeholder = chart::ChartGpu::heatmap_texture_placeholder(visible_charts().front());
    std::vector<const ImDrawCmd*> quads;
    for (int l = 0; l < drawn->CmdListsCount; ++l)
      for (const ImDrawCmd& cmd : drawn->CmdLists[l]->CmdBuffer)
        if (reinterpret_cast<std::uintptr_t>(cmd.TextureId) == placeholder) quads.push_back(&cmd);
    ASSERT_EQ(quads.size(), 1u) << "the frame draws no heatmap image";
    app.charts.gpu.run_bakes(std::span<ImDrawData* const>(&drawn, 1));
    const auto tex = app.charts.gpu.renderer()->heatmap_texture_of(visible_charts().front());
    ASSERT_TRUE(tex);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(quads[0]->TextureId), *tex);
    EXPECT_GT(quads[0]->ElemCount, 0u);
  }
  // A live sample (which moves the buffer's sample count, not its batch revision) shows next frame.
  const std::size_t before = w.view.studies.heatmap_image->column_count;
  market::OrderBook book;
  const std::vector<market::BookLevel> bids{{102.0, 3.0}}, asks{{104.0, 2.0}};
  market::order_book_replace(book, bids, asks, 1);
  app.market->symbols.at("ETHUSDT").heatmap_buffer->write(
      [&](market::HeatmapBuffer& b) { market::sample_order_book(b, book, b.last_time + 500, 10, 0); });
  run_frame();
  EXPECT_EQ(w.view.studies.heatmap_image->column_count, before + 1);
  // Without depth history the chart says it waits and builds nothing.
  app.market->symbols.at("ETHUSDT").heatmap_buffer.reset();
  w.view.studies.heatmap_image.reset();
  run_frame();
  EXPECT_FALSE(w.view.studies.heatmap_image);
  app_.reset();  // its GL objects go while the context is still there
}

TEST_F(ChartOverlayInputs, FootprintChartDrawsTheTradesOfItsSymbol) {
  App& app = app_with_charts(kFootprint);
  app.runtime->shutdown();  // the history download is scheduled, its tasks never run
  auto ring = std::make_shared<market::TradeRing>();
  app.market->symbols["ETHUSDT"].trade_ring = ring;
  const std::int64_t last_bar = kOverlayT0 + 119 * 60'000LL;
  auto push_trades = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      market::trade_ring_push(*ring, market::Trade{last_bar + i * 100, 100.0f + static_cast<float>(i % 5), 1.0f,
                                                   i % 3 ? market::kTradeSideBuy : market::kTradeSideSell});
  };
  // Trades that come before the footprint's history is asked for do not stand in for it.
  push_trades(0, 20);
  live_market::drain_live_trades(*app.market, app.charts.windows, *app.clock);
  for (const auto& [id, w] : app.charts.windows) EXPECT_FALSE(w.data.footprint);
  start_gui();
  run_frame();  // the chart lays its view over the bars; the download is asked for next frame
  run_frame();
  ChartWindowState& w = first_visible();
  ASSERT_TRUE(w.data.footprint);
  EXPECT_TRUE(w.data.footprint_loading) << "the history download was not scheduled";
  push_trades(20, 40);
  run_frame();
  EXPECT_FALSE(w.view.studies.footprint_cache.empty()) << "the footprint chart drew no footprint bar";
  EXPECT_TRUE(w.view.studies.footprint_history_loading);
}

TEST_F(ChartOverlayInputs, ImbalancePaneReadsTheSymbolsDepthSnapshots) {
  App& app = app_with_charts(0);
  add_depth_history(app, 300);
  for (auto& [id, w] : app.charts.windows) {
    state::ChartIndicator ind;
    ind.id = 1;
    indicators::IndicatorKind::ObImbalance ob;
    ob.percentile = 5.0f;  // a band of 5 % around the mid
    ind.params = ob;
    ind.in_pane = true;
    w.view.layout.indicators.push_back(ind);
    w.view.layout.next_indicator_id = 2;
  }
  start_gui();
  run_frame();
  ChartWindowState& w = first_visible();
  ASSERT_TRUE(w.view.studies.ob_imbalance_cache.contains(1));
  const auto& values = w.view.studies.ob_imbalance_cache.at(1).values;
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::isfinite(values.back())) << "the last bar, which has snapshots, has no imbalance";
  EXPECT_GT(values.back(), 0.0f);  // more bid than ask size near the mid
}

TEST_F(ChartOverlayInputs, SweepsOfTheTradeTapeReachTheChart) {
  App& app = app_with_charts(0);
  auto tape = feed::make_locked<feed::TradeTape>(feed::trade_tape_new());
  tape->write([](feed::TradeTape& t) {
    std::uint64_t id = 1;
    // Six quick buys through six levels worth 60 000, then a sell that closes the run.
    for (int k = 0; k < 6; ++k)
      feed::trade_tape_push(t, {kOverlayT0 + k, id++, 100.0f + k, 100.0f, std::nullopt, true});
    feed::trade_tape_push(t, {kOverlayT0 + 500, id++, 104.0f, 1.0f, std::nullopt, false});
  });
  app.market->symbols["ETHUSDT"].trade_tape = tape;
  for (auto& [id, w] : app.charts.windows) w.sweep_show = true;
  start_gui();
  run_frame();
  const std::uint32_t id = visible_charts().front();
  ASSERT_TRUE(app.charts.caches.contains(id));
  const auto& events = app.charts.caches.at(id).sweeps.detector.events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.front().prints, 6u);
  // Read once: the next frame adds nothing.
  run_frame();
  EXPECT_EQ(app.charts.caches.at(id).sweeps.detector.events.size(), 1u);
}

TEST_F(ChartOverlayInputs, StoredStudySettingsTakeEffect) {
  App& app = app_with_charts(0);
  for (auto& [id, w] : app.charts.windows) {
    w.vpvr_enabled = true;
    w.tpo_enabled = true;
    w.heatmap_settings.price_rows = 77;
  }
  start_gui();
  run_frame();
  ChartWindowState& w = first_visible();
  EXPECT_TRUE(w.view.studies.vpvr_profile) << "the stored volume profile is not drawn";
  EXPECT_TRUE(w.view.studies.tpo_profiles) << "the stored TPO study is not drawn";
  EXPECT_EQ(w.view.studies.heatmap_settings.price_rows, 77u);
  // Turned off in the record: the panel follows.
  w.vpvr_enabled = false;
  run_frame();
  EXPECT_FALSE(w.view.studies.vpvr_enabled);
}

TEST(ComparisonOverlays, SlotsBecomeOverlaysAndARemovedOverlayDropsItsSlot) {
  ChartWindowState w = chart::new_chart_window_state();
  auto eth = feed::make_locked<market::CandleSeries>(minute_bars(5));
  w.data.comparison_slots.push_back({"ETHUSDT", eth, 7, false});
  w.data.comparison_slots.push_back({"SOLUSDT", nullptr, 8, true});
  auto ids = live_market::sync_comparison_overlays(w);
  ASSERT_EQ(w.view.studies.overlays.size(), 2u);
  const chart::ComparisonOverlay& o = w.view.studies.overlays[0];
  EXPECT_EQ(o.symbol, "ETHUSDT");
  EXPECT_FALSE(o.loading);
  ASSERT_TRUE(o.series);
  EXPECT_EQ(o.series->series.size(), 5u);
  EXPECT_TRUE(w.view.studies.overlays[1].loading);
  // A new forming-bar value reaches the overlay on the next sync.
  eth->write([](market::CandleSeries& s) {
    market::candle_series_push(s, {kOverlayT0 + 5 * 60'000LL, 1, 2, 0.5f, 1.5f, 1});
  });
  live_market::sync_comparison_overlays(w);
  EXPECT_EQ(w.view.studies.overlays[0].series->series.size(), 6u);
  // The legend removed the second overlay: its slot goes, the first stays.
  std::erase_if(w.view.studies.overlays, [](const auto& x) { return x.id == 8; });
  live_market::drop_removed_comparisons(w, ids);
  ASSERT_EQ(w.data.comparison_slots.size(), 1u);
  EXPECT_EQ(w.data.comparison_slots[0].slot_id, 7u);
}

}  // namespace
}  // namespace korvane::app
