// One GUI frame with five trading panels open over a paper account holding 50 positions,
// 200 working orders and 100 closed trades.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "bench/paper_account_fill.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/account/account_panel.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/order_ticket/order_ticket_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/working_orders/working_orders_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace {

using namespace korvane;

void BM_TradingPanelsFrame(benchmark::State& state) {
  testing::HeadlessGui gui(ImVec2(1920, 1080));
  kit::ManualClock clock;
  windows::PaperTrading paper;
  // A reference into paper, so what is filled in here is the account the panels reach through
  // services.trading.
  trading::SimAccount& a = paper.account;
  a = trading::new_sim_account(1e12);
  // Has to follow the assignment above, which replaces the whole account and with it any clock set
  // earlier.
  a.clock = &clock;
  bench::fill_paper_account(a, &clock);
  const ui::ThemeColors theme = ui::default_theme();
  panels::Services services;
  services.clock = &clock;
  services.trading = &paper;
  panels::WindowStates states;
  panels::RequestSink sink;
  const std::pair<docking::PanelKind, panels::PanelBody> bodies[] = {
      {docking::PanelKind::OrderTicket, windows::draw_order_ticket_panel},
      {docking::PanelKind::Positions, windows::draw_positions_panel},
      {docking::PanelKind::Account, windows::draw_account_panel},
      {docking::PanelKind::WorkingOrders, windows::draw_working_orders_panel},
      {docking::PanelKind::History, windows::draw_history_panel}};
  // Neither the account nor the clock is changed by the loop itself, so the frames draw the same
  // positions, orders and trades again.
  for (auto _ : state) {
    gui.run_frame([&] {
      float x = 0;
      for (const auto& [kind, body] : bodies) {
        // Five windows of 384 fill the 1920 width exactly, starting at 0, 384, 768, 1152 and 1536,
        // so none covers another.
        ImGui::SetNextWindowPos(ImVec2(x, 0));
        ImGui::SetNextWindowSize(ImVec2(384, 1080));
        x += 384;
        // ImGui tells windows apart by name. The kinds in the table are all different, so each
        // body gets its own window; with a shared name they would be appended to one.
        const std::string name = "panel" + std::to_string(static_cast<int>(kind));
        ImGui::Begin(name.c_str());
        panels::PanelContext ctx{{kind, 0}, theme, ui::Language::English, services, states, sink};
        body(ctx);
        ImGui::End();
      }
    });
    (void)sink.untaken();
  }
}
BENCHMARK(BM_TradingPanelsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
