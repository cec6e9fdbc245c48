// Frame CPU of the dock area: 4 workspaces of 12 tabs each (the active one drawn in the main
// window) and 2 floating windows, panels empty, one full GUI frame per iteration.
#include <benchmark/benchmark.h>

#include "korvane-app/workspaces/floating_windows.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

// Stands in for the chart states that show_floating_windows needs, so no chart work enters the
// frame time. It says yes to every chart id and ignores changes; 100 lies above the chart ids used
// here, the highest of which is 51.
class NoCharts final : public workspaces::ChartStates {
 public:
  uint32_t largest_chart_id() const override { return 100; }
  bool has_chart(uint32_t) const override { return true; }
  void place(std::span<const docking::ChartRenumber>, workspaces::ChartMode, const state::ChartStateMap*) override {}
  state::ChartStateMap collect(const docking::DockState&) const override { return {}; }
  void reset_to_defaults() override {}
};

// 12 tabs in four leaves of three.
docking::DockState twelve_tabs(uint32_t base) {
  using docking::panel;
  using docking::PanelKind;
  docking::DockState d = docking::DockState::with_tabs(
      {docking::chart_panel(base + 1), panel(PanelKind::Positions), panel(PanelKind::History)});
  // All three splits work on the tree of surface 0. The later ones address nodes by index in the
  // tree the earlier ones left, so their order matters.
  auto& t = d.surfaces[0].tree;
  docking::split_node(t, 0, docking::Side::Right, 0.6f,
                      {panel(PanelKind::OrderBook, base), panel(PanelKind::Dom, base), panel(PanelKind::Tape, base)});
  docking::split_node(t, 1, docking::Side::Below, 0.7f,
                      {panel(PanelKind::Metrics), panel(PanelKind::Alerts), panel(PanelKind::Journal)});
  docking::split_node(t, 2, docking::Side::Below, 0.5f,
                      {panel(PanelKind::Account), panel(PanelKind::News), panel(PanelKind::Activity)});
  return d;
}

void BM_DockAreaFrame(benchmark::State& state) {
  testing::HeadlessGui main(ImVec2(1920, 1080));
  testing::HeadlessWindows host(shell::Rect{0, 0, 1920, 1080});
  NoCharts charts;
  workspaces::WorkspaceState ws;
  // Bases 0, 10, 20 and 30 keep the panel ids of the workspaces apart: their charts are 1, 11, 21
  // and 31.
  for (uint32_t i = 0; i < 4; ++i)
    ws.tabs.push_back({"W" + std::to_string(i), twelve_tabs(i * 10), false, std::nullopt, ws.take_workspace_id()});
  // One floating workspace here and one popped-out panel below give the two floating windows.
  ws.floating.push_back({"F", twelve_tabs(50), false, ws.take_workspace_id()});
  ws.floating_panels.push_back(workspaces::pop_out_placement(ws, docking::panel(docking::PanelKind::Screener)));
  workspaces::FullscreenState fullscreen;
  ui::ThemeColors theme{};
  workspaces::DockContext ctx{ws, fullscreen, ui::Language::English, &theme, docking::PanelId::none(), std::nullopt};
  for (auto _ : state) {
    main.begin_frame();
    shell::FrameContext fc(main.ctx(), shell::FrameContext::Clock::now(), &host);
    // The dock window covers y from 48 to 1060 of the 1080 high display, at full width.
    ImGui::SetNextWindowPos({0, 48});
    ImGui::SetNextWindowSize({1920, 1012});
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    // Only the active workspace is drawn; the other three are just held in the state.
    workspaces::LiveTab& tab = ws.tabs[ws.active];
    workspaces::draw_workspace_dock(ctx, tab.dock, tab.locked, tab.id, "dock", false);
    ImGui::End();
    // Runs after the central window is closed but before the main frame ends, as fc was built on
    // that frame's context.
    workspaces::show_floating_windows(ctx, charts, fc, {});
    main.end_frame();
    // The host's frame is ended in every iteration too, after the main one.
    host.end_frame();
  }
}
BENCHMARK(BM_DockAreaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
