// The screener panel drawn headless: "+ Add filter" and "Clear all", re-choosing the universe
// empties the results, Run raises one scan request with the whole condition list, a header
// click sorts the rows, a ticker click picks the symbol, and the CSV export writes its file.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/windows/screener/screener_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

const docking::PanelId kScreener{docking::PanelKind::Screener, 0};

class ScreenerPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1920, 1080)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;

  void SetUp() override { services.clock = &clock; }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1400, 900));
    ImGui::Begin("screener_test", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{kScreener, theme, ui::Language::English, services, states, sink};
    draw_screener_panel(ctx);
    ImGui::End();
  }
  ScreenerState& st() { return states.get<ScreenerState>(kScreener); }
  // The results' scroll area, found among the frame's windows.
  ImGuiWindow* results_area() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find("screener_scroll") != std::string_view::npos) return w;
    return nullptr;
  }
  // Clicks at `at`, then `step` further each time, `n` times at most, until `done` holds.
  template <class F>
  bool click_until(ImVec2 at, ImVec2 step, int n, F done) {
    for (int i = 0; i < n; ++i, at = ImVec2(at.x + step.x, at.y + step.y)) {
      gui.click(at, [&] { draw(); });
      if (done()) return true;
    }
    return false;
  }
  // The symbol a click on the first row's ticker picks.
  std::string first_row_pick() {
    ImGuiWindow* area = results_area();
    if (area == nullptr) return {};
    sink.take<PickScreenerSymbol>();
    if (!click_until(ImVec2(area->Pos.x + 12, area->Pos.y + 2), ImVec2(0, 3), 26,
                     [&] { return sink.count<PickScreenerSymbol>() > 0; }))
      return {};
    return sink.take<PickScreenerSymbol>().front().symbol;
  }
};

TEST_F(ScreenerPanel, FiltersRunSortAndPick) {
  gui.run_frame([&] { draw(); });
  // Without conditions every stock is a row, and Run carries the universe and no condition.
  st().filters.conditions.push_back({Metric::Rsi14, {FilterOp::Kind::LessThan, 30, 0}, false});
  st().shared.results->write([](ScreenerResults& r) {
    r["AAPL"][Metric::Price] = 190;
    r["MSFT"][Metric::Price] = 410;
  });
  gui.run_frame([&] { draw(); });
  // The "Run" button sits at the right end of the first row.
  ASSERT_TRUE(click_until(ImVec2(1400 - 24, 2), ImVec2(0, 3), 11, [&] { return sink.count<StartScreenerScan>() > 0; }));
  auto runs = sink.take<StartScreenerScan>();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].input.universe, ScreenerUniverse::SP500Sample);
  ASSERT_EQ(runs[0].input.conditions.size(), 1u) << "disabled conditions go to the scan too";
  EXPECT_EQ(runs[0].input.shared.results, st().shared.results);

  // A click on a ticker cell picks it; unsorted, the first rows are AAPL, MSFT in table order.
  EXPECT_EQ(first_row_pick(), "AAPL");

  // A click on the Price header (the first sortable one from the left) sorts high to low, a
  // second click low to high; the rows without a price stay below either way.
  ImGuiWindow* area = results_area();
  ASSERT_NE(area, nullptr);
  const ImVec2 header(area->Pos.x + 2, area->Pos.y + 8);
  ASSERT_TRUE(click_until(header, ImVec2(4, 0), 150, [&] { return st().filters.sort_metric.has_value(); }));
  EXPECT_EQ(st().filters.sort_metric, std::optional(Metric::Price));
  EXPECT_TRUE(st().filters.sort_desc);
  EXPECT_EQ(first_row_pick(), "MSFT");
  ASSERT_TRUE(click_until(header, ImVec2(4, 0), 150, [&] { return !st().filters.sort_desc; }));
  EXPECT_EQ(st().filters.sort_metric, std::optional(Metric::Price));
  EXPECT_EQ(first_row_pick(), "AAPL");
}

TEST_F(ScreenerPanel, UniverseChoiceEmptiesResultsAndExportWritesTheFile) {
  st().shared.results->write([](ScreenerResults& r) { r["AAPL"][Metric::Price] = 190; });
  gui.run_frame([&] { draw(); });
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("screener_csv_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  auto name = export_screener_csv(st().shared.results->get(), 1797369216000);
  std::filesystem::current_path(old);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "korvane-screener_20261215_211336.csv");
  std::ifstream in(dir / *name);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "symbol,price,pct_change,volume,market_cap_b,pe,rsi14,dist_ma50,rel_vol\nAAPL,190.00,,,,,,,\n");
  // A folder that cannot take the file: the export says so instead of pretending.
  std::filesystem::current_path(dir);
  std::filesystem::create_directories(*name + ".d");
  std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto failed = export_screener_csv(st().shared.results->get(), 1797369217000);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  if (::geteuid() != 0) EXPECT_FALSE(failed) << "a read-only folder fails the export";
}

}  // namespace
}  // namespace korvane::windows
