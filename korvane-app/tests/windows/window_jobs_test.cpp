// A window's background job: closing the window cancels it, its failure is shown, and the
// shared job line's Cancel stops it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/job_status.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-app/windows/sector_heatmap/sector_heatmap_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

// Draws one panel, picked by the kind in `id`, over state that lasts between frames. A job's slot
// sits in `states` and the reporter is held by the test, which plays the worker.
class HeatmapJob : public ::testing::Test {
 protected:
  HeatmapJob() { services.clock = &clock; }
  // Draws the panel once; with `log`, returns the texts it drew.
  std::string draw(bool log = false) {
    std::string texts;
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(1200, 700));
      ImGui::Begin("hm", nullptr, ImGuiWindowFlags_NoTitleBar);
      // Logging has to start inside the window and before the panel draws. The buffer is copied
      // before LogFinish, which clears it.
      if (log) ImGui::LogToBuffer();
      panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
      if (id.kind == docking::PanelKind::Screener)
        draw_screener_panel(ctx);
      else
        draw_sector_heatmap_panel(ctx);
      if (log) {
        texts = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
      }
      ImGui::End();
    });
    return texts;
  }
  // The panel asks for its quotes on its first draw, and the request carries the reporter. Exactly
  // one request is expected; with none, at(0) throws instead of returning a dead reporter.
  kit::JobReporter<TileQuotes> started_load() {
    draw();
    auto loads = sink.take<LoadSectorQuotes>();
    EXPECT_EQ(loads.size(), 1u);
    return std::move(loads.at(0).job);
  }

  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  docking::PanelId id{docking::PanelKind::SectorHeatmap, 0};
};

TEST_F(HeatmapJob, ClosingThePanelCancelsItsRunningLoad) {
  kit::JobReporter<TileQuotes> load = started_load();
  EXPECT_FALSE(load.cancelled());
  states.erase(id);  // what closing the panel does
  EXPECT_TRUE(load.cancelled());
  // After the cancel, send() returns false, which tells the worker that its result was not taken.
  EXPECT_FALSE(load.send(TileQuotes{{"AAPL", TileQuote{1, 2}}})) << "nothing reaches a closed window";
}

TEST_F(HeatmapJob, AFailedLoadShowsItsReasonAndARunningOneItsProgress) {
  {
    // The inner block ends the reporter's life after fail(), so the next draw shows that the
    // reason outlasts the worker and replaces the progress text.
    kit::JobReporter<TileQuotes> load = started_load();
    EXPECT_NE(draw(true).find("Loading"), std::string::npos);
    load.fail("Quote fetch failed: http error: refused");
  }
  const std::string shown = draw(true);
  EXPECT_NE(shown.find("Quote fetch failed: http error: refused"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Loading"), std::string::npos) << shown;
}

TEST(JobStatusLine, CancelStopsTheJob) {
  korvane::testing::HeadlessGui gui{ImVec2(800, 600)};
  const ui::ThemeColors theme = ui::default_theme();
  kit::JobSlot<int> slot;
  kit::JobReporter<int> task = slot.start();
  task.count(3, 10);
  ImVec2 cancel_min, cancel_max;
  auto body = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 200));
    ImGui::Begin("job", nullptr, ImGuiWindowFlags_NoTitleBar);
    // The line reports the click on Cancel by returning true; stopping the job is left to the
    // caller.
    if (ui::job_status_line("job", slot.status(), theme)) slot.cancel();
    cancel_min = ImGui::GetItemRectMin();  // the line's last item while running: Cancel
    cancel_max = ImGui::GetItemRectMax();
    ImGui::End();
  };
  gui.run_frame(body);
  // A real width shows that the running line did draw a button, so the click below has something
  // to hit.
  ASSERT_GT(cancel_max.x, cancel_min.x);
  EXPECT_FALSE(task.cancelled());
  // The target point is worked out before click() runs the body, which overwrites both corners as
  // it draws.
  gui.click(ImVec2((cancel_min.x + cancel_max.x) * 0.5f, (cancel_min.y + cancel_max.y) * 0.5f), body);
  EXPECT_TRUE(task.cancelled());
  // The slot stops running at once, without waiting for the reporter to finish.
  EXPECT_FALSE(slot.running());
}

// The base constructor has already set up the services; changing `id` here makes draw() take the
// screener branch.
class ScreenerJob : public HeatmapJob {
 protected:
  ScreenerJob() { id = docking::PanelId{docking::PanelKind::Screener, 0}; }
};

// A running scan says what it does beside its counts.
TEST_F(ScreenerJob, RunningScanReadsScanningDoneOfTotal) {
  // The scan is started straight in the panel's stored state, so no request has to be made or
  // taken first.
  kit::JobReporter<ScreenerScanEnd> scan = states.get<ScreenerState>(id).scan.start();
  scan.count(3, 10);
  const std::string texts = draw(true);
  // The escaped bytes are the UTF-8 form of the ellipsis character.
  EXPECT_NE(texts.find("Scanning\xE2\x80\xA6 3 / 10"), std::string::npos) << texts;
}

}  // namespace
}  // namespace korvane::windows
