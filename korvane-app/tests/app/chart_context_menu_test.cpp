// The chart's right-click menu in a whole chart tab, driven by pointer events: what the click
// lands on (an order line, a drawing, the chart) decides the menu, and its entries act.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "korvane-app/app/steps/steps.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/drawing/shape.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/tests/app/app_fixture.h"
#include "korvane-app/tests/app/chart_tab.h"
#include "korvane-core/trading/sim/account.h"

namespace korvane::app {
namespace {

constexpr std::string_view kSymbol = "BINANCE:BTCUSDT";
constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr int kBars = 200;

market::CandleSeries bars() {
  market::CandleSeries s;
  for (int i = 0; i < kBars; ++i) {
    const float o = 100.0f + static_cast<float>(i % 20);
    market::candle_series_push(s, {kT0 + i * 60'000LL, o, o + 4, o - 4, o + 1, 10.0f});
  }
  return s;
}

class ChartContextMenu : public testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    make_app();
    app_->runtime->shutdown();  // nothing is fetched: the chart shows what is set here
    start_gui();
    id_ = app_->charts.windows.begin()->first;
    w_ = &app_->charts.windows.begin()->second;
    w_->view.symbol = std::string(kSymbol);
    w_->reload_requested = false;
    app_->market->symbols[w_->view.symbol].series = feed::make_locked<market::CandleSeries>(bars());
    clock_->set_wall(kit::Clock::Wall{std::chrono::milliseconds{kT0 + kBars * 60'000LL}});
    for (int i = 0; i < 3; ++i) frame();
  }

  void frame() {
    clock_->advance(std::chrono::milliseconds(16));
    gui_->run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar);
      draw_chart_tab(*app_, id_);
      ImGui::End();
    });
  }
  void click(ImVec2 at, int button) {
    gui_->mouse_move(at);
    frame();
    gui_->mouse_button(button, true);
    frame();
    gui_->mouse_button(button, false);
    frame();
  }
  // Right-clicks at `at`, closes the menu with Escape and gives the price it was opened at.
  double price_at(ImVec2 at) {
    click(at, 1);
    EXPECT_TRUE(w_->view.context_menu && w_->view.context_price);
    if (w_->view.context_menu) EXPECT_EQ(w_->view.context_menu->kind, 0) << "not the chart's menu";
    const double price = w_->view.context_price.value_or(0.0);
    gui_->key(ImGuiKey_Escape, true);
    frame();
    gui_->key(ImGuiKey_Escape, false);
    frame();
    EXPECT_FALSE(w_->view.context_menu);
    return price;
  }
  // The last row of the open menu (the menus end with Cancel Order, Delete, or the chart's Sync row).
  ImVec2 last_row() const {
    const ImGuiWindow* m = ImGui::FindWindowByName(("##chart_context_menu" + std::to_string(id_)).c_str());
    EXPECT_TRUE(m && m->Active) << "no context menu";
    return m ? ImVec2(m->Pos.x + 60, m->Pos.y + m->Size.y - 15) : ImVec2(-1, -1);
  }
  // Carries out the frame's order requests as the frame update does.
  void apply_orders() {
    chart_trading_to_order_requests(app_->paper.account, app_->requests.sink, clock_.get());
    apply_order_requests(app_->paper, app_->requests.sink);
  }

  std::uint32_t id_ = 0;
  chart::ChartWindowState* w_ = nullptr;
};

TEST_F(ChartContextMenu, RightClickOnAWorkingOrderLineOpensTheOrderMenuAndCancelCancelsIt) {
  trading::SimOrder o = trading::new_order(kSymbol, trading::Side::Buy, 2.0, clock_.get());
  o.order_type = trading::OrderType::Limit;
  const ImVec2 at(400, 350);
  o.price = price_at(at);
  const auto placed = trading::submit_order(app_->paper.account, o);
  ASSERT_TRUE(placed);
  frame();
  price_at(ImVec2(at.x, at.y + 40));  // away from the line: the chart's menu
  click(at, 1);
  ASSERT_TRUE(w_->view.context_menu);
  EXPECT_EQ(w_->view.context_menu->kind, 3);
  EXPECT_EQ(w_->view.context_menu->id, *placed);

  click(last_row(), 0);
  apply_orders();
  EXPECT_FALSE(w_->view.context_menu);
  const trading::SimOrder* after = nullptr;
  for (const auto& x : app_->paper.account.orders)
    if (x.id == *placed) after = &x;
  EXPECT_TRUE(!after || after->status == trading::OrderStatus::Cancelled);
}

TEST_F(ChartContextMenu, RightClickOnAHoveredDrawingOpensTheDrawingMenu) {
  drawing::HorizontalLine level;
  level.id = kit::Uuid::v4();
  const ImVec2 at(400, 350);
  level.price = static_cast<float>(price_at(at));
  w_->drawings.shapes = {drawing::Shape{level}};
  drawing::mark_drawings_changed(w_->drawings);
  w_->drawings_changed = true;
  frame();
  click(at, 1);
  ASSERT_TRUE(w_->view.context_menu);
  EXPECT_EQ(w_->view.context_menu->kind, 2);
  EXPECT_EQ(w_->view.context_menu->id, level.id);

  click(last_row(), 0);  // Delete
  EXPECT_TRUE(w_->drawings.shapes.empty());
}

}  // namespace
}  // namespace korvane::app
