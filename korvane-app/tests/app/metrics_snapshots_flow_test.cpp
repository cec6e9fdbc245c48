// Metrics snapshot results applied to the App: the list replaced whole, a save goes to the
// front (replacing its id), a delete request removes the entry at once even offline.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app_fixture.h"
#include "korvane-app/app/metrics_snapshots_flow.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/auth/metrics_snapshots.h"
#include "korvane-app/windows/metrics/metrics_panel.h"

namespace korvane::app::testing {
namespace {

Record snapshot_record(const char* id, const char* name) {
  auth::MetricsSnapshot s;
  s.id = kit::Uuid::parse(id).value();
  s.name = name;
  s.initial_balance = 1000;
  s.metrics.total_trades = 3;
  return auth::snapshot_to_row(s);
}

constexpr const char* kFirstSnapshot = "00000000-0000-4000-8000-000000000001";
constexpr const char* kSecondSnapshot = "00000000-0000-4000-8000-000000000002";

std::vector<std::string> snapshot_names(const App& app) {
  std::vector<std::string> out;
  for (const auto& s : app.paper.metrics_snapshots) out.push_back(s.name);
  return out;
}

TEST_F(AppFixture, MetricsSnapshotEventsKeepTheListNewestFirst) {
  App& app = make_app();
  cloud_event::MetricsSnapshotsLoaded loaded{
      {snapshot_record(kFirstSnapshot, "A"), snapshot_record(kSecondSnapshot, "B")}};
  on_metrics_snapshots_loaded(app, loaded);
  EXPECT_EQ(snapshot_names(app), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(app.paper.metrics_snapshots[0].metrics.total_trades, 3u);

  cloud_event::MetricsSnapshotSaveDone saved{snapshot_record(kSecondSnapshot, "B2")};
  on_metrics_snapshot_saved(app, saved);
  EXPECT_EQ(snapshot_names(app), (std::vector<std::string>{"B2", "A"}));

  // Offline (no backend client): the entry still goes at once, and nothing is sent.
  app.requests.sink.push(windows::DeleteMetricsSnapshot{kFirstSnapshot});
  app.requests.sink.push(windows::SaveMetricsSnapshot{"C", {}, 1});
  FrameContext frame(nullptr, clock_->now_mono());
  step_window_requests(app, frame);
  EXPECT_EQ(snapshot_names(app), (std::vector<std::string>{"B2"}));

  EXPECT_FALSE(start_user_data_export(app));  // no backend client: "Export my data" does nothing

  cloud_event::MetricsSnapshotDeleteDone deleted{kit::Uuid::parse(kSecondSnapshot).value()};
  on_metrics_snapshot_deleted(app, deleted);
  EXPECT_TRUE(app.paper.metrics_snapshots.empty());
}

TEST_F(AppFixture, UserDataExportSaysWhereTheFileWentOrWhyNot) {
  App& app = make_app();
  start_gui();
  cloud_event::UserDataExportDone written{"/home/u/Downloads/korvane-export-20260101-120000.json", std::nullopt};
  on_user_data_export_done(app, written);
  cloud_event::UserDataExportDone failed{{}, "cannot create /home/u/Downloads: Permission denied"};
  on_user_data_export_done(app, failed);
  ASSERT_EQ(app.alert_engine.notices.toasts.size(), 2u);
  EXPECT_EQ(app.alert_engine.notices.toasts[0].message,
            "Your data was exported to /home/u/Downloads/korvane-export-20260101-120000.json");
  EXPECT_EQ(app.alert_engine.notices.toasts[1].message,
            "Export my data failed: cannot create /home/u/Downloads: Permission denied");
  // On screen: the frame draws the notices (they were queued where no frame read them).
  run_frame();
  run_frame();
  const ImGuiWindow* shown = ImGui::FindWindowByName("##alert_toasts");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->Active);
  EXPECT_GT(shown->Size.y, 60.0f);
}

}  // namespace
}  // namespace korvane::app::testing
