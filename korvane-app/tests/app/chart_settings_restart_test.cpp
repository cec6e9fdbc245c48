// Chart and study settings changed on a running terminal come back after a restart, and so do
// the per-asset-class session preferences the chart settings edit.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/workspaces.h"

namespace korvane::app::testing {
namespace {

TEST_F(AppFixture, ChartAndStudySettingsSurviveARestart) {
  App& app = make_app();
  AppChartStates charts(app.charts.windows);
  const std::size_t before = app.charts.windows.size();
  workspaces::new_workspace_tab(app.workspaces.model, charts);  // a live workspace with its charts
  ASSERT_GT(app.charts.windows.size(), before);
  chart::ChartWindowState& c = app.charts.windows.rbegin()->second;
  c.view.show_grid = false;
  c.sweep_show = true;
  c.view.sync_options.timeframe = true;
  c.settings_tab = 2;
  c.tpo_enabled = true;
  c.tpo_settings.period_minutes = 5;
  c.tpo_settings.timezone = chart_types::TpoTimezone::fixed(-300);
  c.vpvr_settings.row_count = 60;
  c.footprint_settings.stacked_imbalances = 4;
  c.heatmap_settings.colormap = market::HeatmapColormap::Magma;
  c.heatmap_settings_sub_tab = 3;
  c.data.tardis_api_key = "never-written";
  const chart_types::TpoSettings tpo = c.tpo_settings;
  const chart::AssetClassChartPrefs forex{false, true, kit::Color{1, 2, 3, 4}, false};
  app.charts.asset_prefs[chart::AssetClass::Forex] = forex;
  ASSERT_TRUE(save_local_state(app));

  app_.reset();
  App& again = make_app();
  // The restored workspace numbers its charts anew: find the edited one by its colormap.
  const chart::ChartWindowState* found = nullptr;
  for (const auto& [key, w] : again.charts.windows)
    if (w.heatmap_settings.colormap == market::HeatmapColormap::Magma) found = &w;
  ASSERT_NE(found, nullptr);
  const chart::ChartWindowState& r = *found;
  EXPECT_FALSE(r.view.show_grid);
  EXPECT_TRUE(r.sweep_show);
  EXPECT_TRUE(r.view.sync_options.timeframe);
  EXPECT_EQ(r.settings_tab, 2);
  EXPECT_TRUE(r.tpo_enabled);
  EXPECT_EQ(r.tpo_settings, tpo);
  EXPECT_EQ(r.vpvr_settings.row_count, 60u);
  EXPECT_EQ(r.footprint_settings.stacked_imbalances, 4u);
  EXPECT_EQ(r.heatmap_settings_sub_tab, 3);
  EXPECT_TRUE(r.data.tardis_api_key.empty());
  ASSERT_TRUE(again.charts.asset_prefs.contains(chart::AssetClass::Forex));
  EXPECT_EQ(again.charts.asset_prefs.at(chart::AssetClass::Forex), forex);
}

}  // namespace
}  // namespace korvane::app::testing
