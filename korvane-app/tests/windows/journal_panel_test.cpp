// The journal window: its statistics by hand, the filter and selection rules, and the panel
// drawn headless (rows open and close the detail card, the Analytics tab).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/windows/journal/journal_panel.h"
#include "korvane-core/kit/clock.h"
#include "testing/gui/headless_gui.h"

namespace korvane::windows {
namespace {

using chart_types::JournalEntry;

std::vector<JournalEntry> journal_with(std::initializer_list<double> pnls, std::initializer_list<double> rrs = {}) {
  std::vector<JournalEntry> out;
  auto rr = rrs.begin();
  for (double p : pnls) {
    JournalEntry e;
    e.pnl = p;
    e.r_multiple = rr != rrs.end() ? *rr++ : 0.0;
    out.push_back(e);
  }
  return out;
}

TEST(JournalStats, ByHand) {
  const JournalStats none = journal_stats({});
  EXPECT_EQ(none.profit_factor, 9.99);
  EXPECT_EQ(none.win_rate, 0.0);
  EXPECT_EQ(none.best_win_streak + none.worst_loss_streak + none.total, 0u);

  EXPECT_EQ(journal_stats(journal_with({5, 7})).profit_factor, 9.99);
  EXPECT_EQ(journal_stats(journal_with({5, 7})).worst_loss_streak, 0u);
  EXPECT_EQ(journal_stats(journal_with({50, -1})).profit_factor, 9.99);

  // 10, -4, 0 (a loser, no gross loss), 6, -8, -2: cum 10 6 6 12 4 2, drawdown from 12 to 2.
  const JournalStats s = journal_stats(journal_with({10, -4, 0, 6, -8, -2}, {2, -1, 0, 1.5, -1, -0.5}));
  EXPECT_DOUBLE_EQ(s.total_pnl, 2.0);
  EXPECT_EQ(s.winners, 2u);
  EXPECT_EQ(s.losers, 4u);
  EXPECT_NEAR(s.win_rate, 100.0 / 3.0, 1e-12);
  EXPECT_DOUBLE_EQ(s.profit_factor, 16.0 / 14.0);
  EXPECT_DOUBLE_EQ(s.max_drawdown, 10.0);
  EXPECT_DOUBLE_EQ(s.avg_rr, 1.0 / 6.0);
  EXPECT_EQ(s.best_win_streak, 1u);
  EXPECT_EQ(s.worst_loss_streak, 2u);

  std::vector<double> cum, dd;
  journal_series(journal_with({3, -5, 4, 1}), cum, dd);
  EXPECT_EQ(cum, (std::vector<double>{3, -2, 2, 3}));
  EXPECT_EQ(dd, (std::vector<double>{0, -5, -1, 0}));
  EXPECT_EQ(journal_signed_money(-0.0), "+$0.00");
  EXPECT_EQ(journal_signed_money(-1.5), "-$1.50");
}

TEST(JournalFormats, DayOfThirtyAndClock) {
  const std::int64_t day = 86'400'000;
  EXPECT_EQ(journal_time_text(29 * day + (9 * 60 + 5) * 60'000), "D30 09:05");
  EXPECT_EQ(journal_time_text(30 * day), "D1 00:00");
}

TEST(JournalFilterRules, TogglesResetAndRowClicks) {
  JournalPanelState st;
  journal_toggle_losers(st.filter);
  journal_toggle_winners(st.filter);
  EXPECT_TRUE(st.filter.winners_only);
  EXPECT_FALSE(st.filter.losers_only);
  st.filter.side = 0;
  st.tab = JournalTab::Analytics;
  st.selected = 4;
  journal_reset_filter(st.filter);
  EXPECT_FALSE(st.filter.winners_only);
  EXPECT_EQ(st.filter.side, chart_types::kJournalAnySide);
  EXPECT_EQ(st.filter.setup, chart_types::kJournalAnySetup);
  EXPECT_EQ(st.selected, 4u);
  EXPECT_EQ(st.tab, JournalTab::Analytics);
  journal_row_clicked(st, 4);
  EXPECT_FALSE(st.selected);
  journal_row_clicked(st, 7);
  EXPECT_EQ(st.selected, 7u);
}

class JournalPanel : public ::testing::Test {
 protected:
  korvane::testing::HeadlessGui gui{ImVec2(1000, 800)};
  ui::ThemeColors theme = ui::default_theme();
  kit::ManualClock clock;
  panels::Services services;
  panels::WindowStates states;
  panels::RequestSink sink;
  const docking::PanelId id{docking::PanelKind::Journal, 0};

  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 800));
    ImGui::Begin("journal", nullptr, ImGuiWindowFlags_NoTitleBar);
    panels::PanelContext ctx{id, theme, ui::Language::English, services, states, sink};
    draw_journal_panel(ctx);
    ImGui::End();
  }
  JournalPanelState& st() { return states.get<JournalPanelState>(id); }
};

TEST_F(JournalPanel, RowClickOpensAndClosesTheCardAndTabsSwitch) {
  gui.run_frame([&] { draw(); });
  ASSERT_EQ(st().entries.size(), 60u);
  std::optional<float> row_y;
  for (float y = 300; y < 790 && !row_y; y += 4) {
    gui.click(ImVec2(100, y), [&] { draw(); });
    if (st().selected) row_y = y;
  }
  ASSERT_TRUE(row_y) << "no row took a click";
  const std::uint32_t picked = *st().selected;
  // Filters that hide the selected entry keep it selected.
  st().filter.setup = 5;
  st().filter.side = 0;
  gui.run_frame([&] { draw(); });
  EXPECT_EQ(st().selected, picked);
  journal_reset_filter(st().filter);
  gui.run_frame([&] { draw(); });
  gui.click(ImVec2(100, *row_y), [&] { draw(); });
  EXPECT_FALSE(st().selected);

  gui.click(ImVec2(8 + 30 + 14, 8 + 14), [&] { draw(); });  // the second tab icon
  EXPECT_EQ(st().tab, JournalTab::Analytics);
  gui.run_frame([&] { draw(); });
  gui.click(ImVec2(8 + 14, 8 + 14), [&] { draw(); });
  EXPECT_EQ(st().tab, JournalTab::Journal);
}

// The detail card casts a soft shadow: widening below it over the blur, stronger on a dark theme.
TEST_F(JournalPanel, DetailCardCastsASoftShadow) {
  struct Case {
    std::uint8_t preset;
    std::uint8_t alpha;
  } cases[] = {{8, 120}, {9, 40}};  // Midnight, Paper
  for (const Case& c : cases) {
    ui::theme_colors_for_preset(theme, c.preset);
    gui.run_frame([&] { draw(); });
    st().selected = st().entries.front().id;
    for (int i = 0; i < 2; ++i) gui.run_frame([&] { draw(); });
    const ImU32 layer = ui::im(kit::fade(ui::Color{0, 0, 0, c.alpha}, 0.2f));
    float lowest = 0, highest = 1e9f;
    for (const ImDrawVert& v : ImGui::FindWindowByName("journal")->DrawList->VtxBuffer)
      if (v.col == layer) {
        lowest = std::max(lowest, v.pos.y);
        highest = std::min(highest, v.pos.y);
      }
    // Five layers: the widest reaches 8 + 4/5 of 24 below the card and 19.2 - 8 above it.
    EXPECT_GT(lowest - highest, 19.2f * 2) << int(c.preset);
    st().selected.reset();
  }
}

// The detail card, frame and margins, stays inside the panel beside the narrowed table.
TEST_F(JournalPanel, DetailCardFitsItsColumn) {
  gui.run_frame([&] { draw(); });
  st().selected = st().entries.front().id;
  for (int i = 0; i < 2; ++i) gui.run_frame([&] { draw(); });
  const ImGuiWindow* w = ImGui::FindWindowByName("journal");
  float card_right = 0;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == ui::im(theme.border1)) card_right = std::max(card_right, v.pos.x);
  EXPECT_GT(card_right, 1000 - 220);
  EXPECT_LE(card_right, w->InnerClipRect.Max.x);
}

// The equity and drawdown charts: no line or fill of the curve runs through the label or the
// last value above it, whether the curve peaks at its end or sits at zero (a drawdown).
TEST(JournalSparkline, TheCurveStaysBelowItsLabels) {
  korvane::testing::HeadlessGui gui{ImVec2(500, 300)};
  const ui::ThemeColors theme = ui::default_theme();
  const std::pair<std::vector<double>, float> charts[] = {{{0, 10, 20, 30, 2544.93}, 80.0f},
                                                          {{0, -5, 0, -3, 0}, 50.0f}};
  for (const auto& [values, height] : charts) {
    ImVec2 a;
    float right = 0;
    gui.frame([&](ImDrawList*) {
      ImGui::SetCursorPos(ImVec2(20, 20));
      a = ImGui::GetCursorScreenPos();
      right = a.x + ImGui::GetContentRegionAvail().x;
      draw_journal_sparkline(values, height, theme.bull, theme.bear, theme, "Equity Curve");
    });
    const ImDrawList* dl = nullptr;
    for (ImGuiWindow* w : gui.ctx()->Windows)
      if (std::string_view(w->Name) == "test") dl = w->DrawList;
    ASSERT_NE(dl, nullptr);
    const float labels_bottom = a.y + 4 + ui::measure_text("Equity Curve", 9.5f).y;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int shapes_below = 0;
    for (const ImDrawVert& v : dl->VtxBuffer) {
      // Shapes only (glyphs have their own texture corners), and not the background's corners.
      if (v.uv.x != white.x || v.uv.y != white.y || v.pos.x < a.x + 6 || v.pos.x > right - 6) continue;
      if (v.pos.y > a.y + 1 && v.pos.y < a.y + height - 1) {
        EXPECT_GE(v.pos.y, labels_bottom) << "a curve point at (" << v.pos.x << ", " << v.pos.y << ")";
        ++shapes_below;
      }
    }
    EXPECT_GT(shapes_below, 8) << "no curve drawn";
  }
}

}  // namespace
}  // namespace korvane::windows
