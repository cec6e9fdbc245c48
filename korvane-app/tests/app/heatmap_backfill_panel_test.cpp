// The heatmap backfill started from the heatmap settings, carried out by the frame update against
// the dataset double on 127.0.0.1, with its progress and outcome shown back in the settings.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "app_fixture.h"
#include "korvane-app/app/market_data/backfill.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-core/chart_types/chart_json.h"
#include "testing/gzip.h"
#include "testing/http_server.h"
#include "testing/wait.h"

namespace korvane::app::testing {
namespace {

using namespace std::chrono_literals;
using chart::settings::ChartStudy;

class HeatmapBackfillPanel : public AppFixture {
 protected:
  void draw(chart::ChartWindowState& c) {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoSavedSettings);
      chart::settings::study_settings_panel(c, app_->ui.theme, ChartStudy::Heatmap);
      ImGui::End();
    });
  }
  void click_import(chart::ChartWindowState& c) {
    chart::settings::install_study_item_probe();
    draw(c);
    const chart::settings::StudyItemRect r = chart::settings::find_study_item_probe()->items.at("button:Import");
    const ImVec2 at(r.centre_x(), r.centre_y());
    gui.mouse_move(at);
    draw(c);
    gui.mouse_button(0, true);
    draw(c);
    gui.mouse_button(0, false);
    draw(c);
  }

  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
};

TEST_F(HeatmapBackfillPanel, ImportFromTheSettingsReportsProgressAndTheKeptColumns) {
  korvane::testing::TestHttpServer server;
  std::string csv = "exchange,symbol,timestamp,local_timestamp";
  for (int i = 0; i < 5; ++i)
    csv += fmt::format(",asks[{0}].price,asks[{0}].amount,bids[{0}].price,bids[{0}].amount", i);
  csv += "\n";
  // Three snapshots, two at the same time: the heatmap keeps two columns.
  for (std::int64_t us : {1'000'000, 3'000'000, 3'000'000})
    csv += fmt::format("binance,BTCUSDT,{},0,101,1,100,2,,,,,,,,,,,,,,,,\n", us);
  korvane::testing::Reply reply;
  reply.body = korvane::testing::gzip(csv);
  reply.content_type = "application/gzip";
  // Held until the running state has been looked at: a quick download could end within the
  // frame update that starts it.
  std::promise<void> release;
  reply.held_until = release.get_future().share();
  server.get("/v1/binance-futures/book_snapshot_5/2025/11/14/BTCUSDT.csv.gz", reply);

  AppDeps d = offline_deps();
  d.urls.dataset_base = server.base_url();
  app_ = std::make_unique<App>(std::move(d));
  App& app = *app_;
  auto& c = app.charts.windows[5];
  c.view.symbol = "BTC";
  c.view.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);
  c.heatmap_settings_sub_tab = 3;  // Backfill
  c.data.tardis_api_key = "k3y";
  c.data.tardis_date = " 2025-11-14 ";
  c.data.tardis_exchange = "binance-futures";

  click_import(c);
  EXPECT_TRUE(c.data.backfill_requested);
  EXPECT_EQ(c.data.backfill_status, "Backfill: queued\u2026");

  run_heatmap_backfills(app);  // the frame update takes the request
  EXPECT_FALSE(c.data.backfill_requested);
  EXPECT_TRUE(c.data.backfill_running);
  EXPECT_EQ(c.data.backfill_status, "Backfill: downloading\u2026");
  click_import(c);  // "Importing…" is disabled while it runs
  EXPECT_FALSE(c.data.backfill_requested);
  release.set_value();

  const auto deadline = std::chrono::steady_clock::now() + korvane::testing::kHangBound;
  while (c.data.backfill_running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    run_heatmap_backfills(app);
  }
  draw(c);
  EXPECT_FALSE(c.data.backfill_running);
  EXPECT_EQ(c.data.backfill_status, "Backfill: imported 2 snapshot(s) for BTC.");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].path, "/v1/binance-futures/book_snapshot_5/2025/11/14/BTCUSDT.csv.gz");
}

}  // namespace
}  // namespace korvane::app::testing
