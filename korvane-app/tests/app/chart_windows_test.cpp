// The live chart windows: new charts, their saved record both ways, copies, drawing stamps,
// a restart through app_state.json, and a restored chart drawn and baked by the frame update.
#include <cmath>
#include <cstdint>
#include <limits>

#include "app_fixture.h"
#include "korvane-app/app/frame_stats.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/market/market_state.h"
#include "korvane-renderer/tests/gl_context.h"
#include "testing/display.h"

namespace korvane::app {
namespace {

using chart::ChartWindowState;
using testing::AppFixture;
using namespace std::chrono_literals;

constexpr std::uint64_t kEmptyDrawingsHash = 0x7904DD65836C8FF4u;
const market::Timeframe kH1{market::TimeframeKind::H1};

drawing::Shape hline(float price) {
  drawing::HorizontalLine h;
  h.price = price;
  return drawing::Shape{h};
}

TEST(ChartWindow, NewChartsAndTheirSavedRecord) {
  ChartWindowState a = chart::new_chart_window_state();
  ChartWindowState b = chart::new_chart_window_state_for_symbol("BINANCEF:ETHUSDT");
  EXPECT_EQ(a.view.symbol, "BTC");
  EXPECT_EQ(b.view.symbol, "BINANCEF:ETHUSDT");
  for (const ChartWindowState* s : {&a, &b}) {
    EXPECT_EQ(s->drawings_hash, kEmptyDrawingsHash);
    EXPECT_EQ(s->feed, "binance");
    EXPECT_EQ(s->view.timeframe, market::Timeframe{market::TimeframeKind::M1});
    EXPECT_EQ(s->view.chart_type, 0);
    EXPECT_TRUE(s->view.layout.indicators.empty());
    EXPECT_TRUE(s->view.viewport.volume_overlay);  // a saved chart without the key reads false
    EXPECT_FALSE(s->sweep_show);                   // and this one reads true
    EXPECT_EQ(s->view.asset_class, chart::kAssetClassUnclassified);
    EXPECT_EQ(s->custom_range_from, "2024-01-01");
    EXPECT_EQ(s->custom_range_to, "2024-12-31");
    EXPECT_TRUE(s->reload_requested);
  }

  a.drawings_edited_at_ms = std::nan("");
  EXPECT_EQ(chart::chart_state_to_persisted(a).drawings_edited_at_ms, 0);
  a.drawings_edited_at_ms = 1e30;
  EXPECT_EQ(chart::chart_state_to_persisted(a).drawings_edited_at_ms, std::numeric_limits<std::int64_t>::max());

  // The symbol on screen has no drawings: its stale entry is not saved; another symbol's is.
  a.drawings_per_symbol.put("BTC", drawing::DrawingSnapshot{{hline(1)}, {}, {}, {}});
  a.drawings_per_symbol.put("ETH", drawing::DrawingSnapshot{{hline(2)}, {}, {}, {}});
  state::PersistedChartState saved = chart::chart_state_to_persisted(a);
  EXPECT_EQ(saved.drawings_per_symbol.find("BTC"), nullptr);
  EXPECT_NE(saved.drawings_per_symbol.find("ETH"), nullptr);
  EXPECT_EQ(a.drawings_per_symbol.size(), 2u);  // the live map is unchanged
}

TEST(ChartWindow, ApplyingASavedRecord) {
  state::PersistedChartState r;
  r.symbol = "ETHUSDT";
  r.timeframe = kH1;
  r.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::HeikinAshi);
  r.show_x_axis = false;
  r.show_y_axis = false;
  r.show_volume = false;
  r.visible_count = 50;
  r.link_group = 2;
  r.drawings = {hline(5)};
  r.drawings_edited_at_ms = 1234;
  r.layout.indicators.emplace_back();
  r.layout.next_indicator_id = 2;

  ChartWindowState s = chart::new_chart_window_state();
  s.reload_requested = false;
  s.view.viewport.first_index = 10'000;  // far past the end of an empty series
  chart::apply_persisted_chart_state(s, r);
  EXPECT_EQ(s.view.symbol, "ETHUSDT");
  EXPECT_EQ(s.view.timeframe, kH1);
  EXPECT_EQ(s.view.chart_type, static_cast<std::uint8_t>(chart_types::ChartType::HeikinAshi));
  EXPECT_TRUE(s.view.show_x_axis && s.view.show_y_axis);
  EXPECT_FALSE(s.view.viewport.volume_overlay);
  EXPECT_EQ(s.view.viewport.visible_count, 152u);  // from the width (1200 / 8 + 2), not the stored 50
  EXPECT_EQ(s.view.viewport.first_index, 0u);      // scroll clamped again
  EXPECT_EQ(s.view.link_group, std::optional<std::uint8_t>(2));
  EXPECT_EQ(s.view.layout.indicators.size(), 1u);
  EXPECT_TRUE(s.reload_requested);
  EXPECT_FALSE(s.drawings_changed) << "the restored drawings are the edit detector's baseline";
  // The record had no per-symbol map: the applied drawings are kept under the record's symbol.
  EXPECT_EQ(s.drawings_per_symbol.size(), 1u);
  EXPECT_NE(s.drawings_per_symbol.find("ETHUSDT"), nullptr);
  // Stored drawings keep their stored stamp.
  EXPECT_FALSE(chart::stamp_drawings_edit(s, 999'999));
  EXPECT_EQ(s.drawings_edited_at_ms, 1234.0);

  // Saved again, the record reads the same (the axes now shown).
  r.show_x_axis = r.show_y_axis = true;
  r.visible_count = 152;
  state::PersistedChartState back = chart::chart_state_to_persisted(s);
  back.drawings_per_symbol = r.drawings_per_symbol;
  EXPECT_EQ(state::persisted_chart_state_to_value(back).value(), state::persisted_chart_state_to_value(r).value());

  // A stored count of 0 leaves the view alone.
  ChartWindowState t = chart::new_chart_window_state();
  t.view.viewport.visible_count = 77;
  r.visible_count = 0;
  chart::apply_persisted_chart_state(t, r);
  EXPECT_EQ(t.view.viewport.visible_count, 77u);
}

TEST(ChartWindow, CopyTakesSettingsAndDrawingStampsOnlyFollowEdits) {
  ChartWindowState src = chart::new_chart_window_state_for_symbol("SOL");
  src.view.layout.indicators.emplace_back();
  src.drawings.shapes.push_back(hline(3));
  src.drawings.shape_timestamps[drawing::shape_id(src.drawings.shapes[0])] = {1.0};
  src.view.auto_scroll = false;
  src.sweep_settings.min_levels = 9;
  src.sweep_show = true;
  src.view.timeframe = kH1;

  ChartWindowState copy = chart::copy_chart_settings_state(src);
  EXPECT_EQ(copy.view.symbol, "SOL");
  EXPECT_EQ(copy.view.timeframe, kH1);
  EXPECT_EQ(copy.view.layout.indicators.size(), 1u);
  EXPECT_EQ(copy.drawings.shapes.size(), 1u);
  EXPECT_TRUE(copy.drawings.shape_timestamps.empty());
  EXPECT_TRUE(copy.view.auto_scroll);
  EXPECT_EQ(copy.sweep_settings, chart_types::SweepDetectorConfig{});
  EXPECT_FALSE(copy.sweep_show);
  EXPECT_EQ(copy.drawings_hash, kEmptyDrawingsHash);

  // Only drawings marked as changed are fingerprinted; an unchanged fingerprint keeps the stamp.
  EXPECT_FALSE(chart::stamp_drawings_edit(copy, 1000));
  copy.drawings_changed = true;
  EXPECT_TRUE(chart::stamp_drawings_edit(copy, 1000));
  EXPECT_EQ(copy.drawings_edited_at_ms, 1000.0);
  copy.drawings_changed = true;
  EXPECT_FALSE(chart::stamp_drawings_edit(copy, 2000));
  EXPECT_EQ(copy.drawings_edited_at_ms, 1000.0);
}

// The chart ids of the active workspace's dock.
std::vector<std::uint32_t> visible_charts(App& app) {
  std::vector<std::uint32_t> ids;
  for (const docking::PanelId& p : docking::all_tabs(app.workspaces.model.active_tab()->dock))
    if (p.kind == docking::PanelKind::Chart) ids.push_back(p.instance);
  return ids;
}

TEST_F(AppFixture, ChartWindowsSurviveARestart) {
  App& app = make_app();
  ASSERT_FALSE(visible_charts(app).empty());
  chart::ChartWindowState& w = app.charts.windows.at(visible_charts(app).front());
  w.view.symbol = "ETHUSDT";
  chart::set_chart_timeframe(w.view, kH1);
  w.view.link_group = 2;
  w.drawings.shapes.push_back(hline(3));
  w.drawings_changed = true;
  ASSERT_TRUE(save_local_state(app));

  App& again = make_app();
  const chart::ChartWindowState* restored = nullptr;
  std::uint32_t restored_id = 0;
  for (std::uint32_t id : visible_charts(again))
    if (again.charts.windows.at(id).view.symbol == "ETHUSDT") restored = &again.charts.windows.at(restored_id = id);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->view.timeframe, kH1);
  EXPECT_EQ(restored->view.link_group, std::optional<std::uint8_t>(2));
  EXPECT_EQ(restored->drawings.shapes.size(), 1u);
  EXPECT_TRUE(restored->reload_requested);
  const auto& members = again.workspaces.links.link_members;
  ASSERT_TRUE(members.contains(2));
  EXPECT_NE(std::find(members.at(2).begin(), members.at(2).end(), restored_id), members.at(2).end());
}

TEST_F(AppFixture, RestoredChartIsDrawnAndBakedAndClosedChartsLoseTheirImage) {
  renderer::testing::GlContext gl;
  if (!gl.ok()) KORVANE_SKIP_WITHOUT_DISPLAY(gl.error());
  {
    App& first = make_app();
    for (auto& [id, w] : first.charts.windows) w.view.symbol = "ETHUSDT";
    ASSERT_TRUE(save_local_state(first));
  }
  App& app = make_app();
  install_chart_gpu(app.charts, clock_);
  ASSERT_TRUE(app.charts.gpu.installed());
  ASSERT_TRUE(app.charts.before_render);
  auto series = feed::make_locked<market::CandleSeries>();
  series->write([](market::CandleSeries& s) {
    for (int i = 0; i < 120; ++i) {
      const float o = 100.0f + static_cast<float>(i % 7), c = i % 2 ? o + 3 : o - 3;
      market::candle_series_push(s,
                                 {1'700'000'000'000LL + i * 60'000LL, o, std::max(o, c) + 1, std::min(o, c) - 1, c, 5});
    }
  });
  app.market->symbols["ETHUSDT"].series = series;

  start_gui();
  run_frame();
  ASSERT_NE(app.charts.gpu.bakes(), nullptr);
  EXPECT_FALSE(app.charts.gpu.bakes()->empty()) << "no chart asked for its image";
  app.charts.gpu.run_bakes();
  std::vector<std::uint32_t> baked;
  for (std::uint32_t id : visible_charts(app))
    if (app.charts.gpu.renderer()->texture_of(id)) baked.push_back(id);
  ASSERT_FALSE(baked.empty());

  // The chart closes: the next frame start frees its image, and no other chart's.
  app.charts.windows.erase(baked.front());
  run_frame();
  app.charts.gpu.run_bakes();
  EXPECT_FALSE(app.charts.gpu.renderer()->texture_of(baked.front()));
  for (std::size_t i = 1; i < baked.size(); ++i) EXPECT_TRUE(app.charts.gpu.renderer()->texture_of(baked[i]));
  app_.reset();  // its GL objects go while the context is still there
}

// The frame profile: the indicator and overlay times the charts measured while drawing, and
// their baked base layers: rebuilt at first, reused while nothing changes.
TEST_F(AppFixture, FrameProfileTimesTheChartsLayersAndCountsTheirBakes) {
  using namespace std::chrono_literals;
  renderer::testing::GlContext gl;
  if (!gl.ok()) KORVANE_SKIP_WITHOUT_DISPLAY(gl.error());
  App& app = make_app();
  install_chart_gpu(app.charts, clock_);
  auto series = feed::make_locked<market::CandleSeries>();
  series->write([](market::CandleSeries& s) {
    for (int i = 0; i < 120; ++i)
      market::candle_series_push(s, {1'700'000'000'000LL + i * 60'000LL, 100, 104, 96, i % 2 ? 103.0f : 97.0f, 5});
  });
  app.market->symbols["ETHUSDT"].series = series;
  for (auto& [id, w] : app.charts.windows) {
    w.view.symbol = "ETHUSDT";
    state::ChartIndicator sma;
    sma.id = 1;
    sma.params = indicators::IndicatorKind::Sma{20};
    w.view.layout.indicators.push_back(sma);
    w.view.layout.next_indicator_id = 2;
  }
  start_gui();
  FrameProfile& p = app.ui.frame_profile;
  std::uint32_t indicators_us = 0, overlays_us = 0;
  bool timed = false;
  for (int frame = 0; frame < 12; ++frame) {
    run_frame();
    if (frame > 0) {
      EXPECT_EQ(p.indicators_us, indicators_us) << "frame " << frame;
      EXPECT_EQ(p.overlays_us, overlays_us) << "frame " << frame;
    }
    if (frame == 1) {
      EXPECT_GT(p.cache_misses, 0u) << "the first bakes rebuild";
      EXPECT_EQ(p.cache_hits, 0u);
    }
    indicators_us = overlays_us = 0;
    for (auto& [id, w] : app.charts.windows) {
      timed = timed || (w.view.indicators_time > 0ns && w.view.overlays_time > 0ns);
      indicators_us += static_cast<std::uint32_t>(w.view.indicators_time / 1us);
      overlays_us += static_cast<std::uint32_t>(w.view.overlays_time / 1us);
    }
    app.charts.gpu.run_bakes();
  }
  EXPECT_TRUE(timed) << "no chart timed its indicators and overlays";
  EXPECT_GT(p.cache_hits, 0u) << "unchanged charts reuse their image";
  EXPECT_GT(frame_profile_summary(p).cache_hit_rate, 0.5f);
  app_.reset();  // its GL objects go while the context is still there
}

// The dock draws a chart through its kinds row in the main workspace and in a floating one;
// the chart's own full-screen toggle acts in the workspace it is drawn in.
TEST_F(AppFixture, TheDockDrawsChartsThroughTheirRowInEveryWorkspace) {
  App& app = make_app();
  const std::vector<std::uint32_t> docked = visible_charts(app);
  ASSERT_FALSE(docked.empty());
  const std::uint32_t floating = app.charts.windows.rbegin()->first + 1;
  const std::uint32_t hidden = floating + 1;
  app.charts.windows[floating] = chart::new_chart_window_state();
  app.charts.windows[hidden] = chart::new_chart_window_state();
  const std::uint64_t fw = take_workspace_id(app.workspaces);
  app.workspaces.model.floating.push_back(
      workspaces::FloatingWorkspace{"F", docking::DockState::with_tabs({docking::chart_panel(floating)}), false, fw});

  start_gui();
  run_frame();
  // A drawn chart keeps its display-series cache; one no workspace shows has none.
  for (std::uint32_t id : docked) EXPECT_TRUE(app.charts.caches.contains(id)) << id;
  EXPECT_TRUE(app.charts.caches.contains(floating));
  EXPECT_FALSE(app.charts.caches.contains(hidden));

  app.charts.windows.at(floating).view.fullscreen_toggle_request = true;
  run_frame();
  EXPECT_EQ(app.workspaces.fullscreen.panel, docking::chart_panel(floating));
  EXPECT_EQ(app.workspaces.fullscreen.workspace, std::optional<std::uint64_t>(fw));
  app.charts.windows.at(floating).view.fullscreen_toggle_request = true;
  run_frame();
  EXPECT_TRUE(app.workspaces.fullscreen.panel.is_none());
}

// A chart of a link group whose drawings were replaced sends them, while it is drawn, to the
// group's other chart of its symbol (drawn or not); a chart of another symbol gets none.
TEST_F(AppFixture, LinkedChartsOfOneSymbolShareTheirDrawings) {
  App& app = make_app();
  ASSERT_FALSE(visible_charts(app).empty());
  const std::uint32_t a = visible_charts(app).front();
  std::uint32_t b = 0, c = 0;
  for (std::uint32_t id = 900; b == 0 || c == 0; ++id)
    if (!app.charts.windows.contains(id)) (b == 0 ? b : c) = id;
  app.charts.windows.emplace(b, chart::new_chart_window_state());
  app.charts.windows.emplace(c, chart::new_chart_window_state_for_symbol("ETHUSDT"));
  chart::ChartWindowState& wa = app.charts.windows.at(a);
  for (std::uint32_t id : {a, b, c}) {
    chart::ChartWindowState& w = app.charts.windows.at(id);
    if (id != c) w.view.symbol = wa.view.symbol;
    w.view.link_group = 1;
    w.view.sync_options.drawings = true;
  }
  app.workspaces.links.link_members[1] = {a, b, c};
  wa.drawings.shapes.push_back(hline(3));
  wa.data.drawings_dirty = true;  // replaced as a whole, as a template or a restore does

  start_gui();
  run_frame();
  const chart::ChartWindowState& wb = app.charts.windows.at(b);
  ASSERT_EQ(wb.drawings.shapes.size(), 1u);
  EXPECT_EQ(drawing::shape_id(wb.drawings.shapes[0]), drawing::shape_id(wa.drawings.shapes[0]));
  EXPECT_TRUE(app.charts.windows.at(c).drawings.shapes.empty());
  EXPECT_FALSE(wa.data.drawings_dirty);
}

}  // namespace
}  // namespace korvane::app
