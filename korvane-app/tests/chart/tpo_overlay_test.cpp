// Market profile overlay: session starts by alignment and zone, letters, the cache fingerprint,
// the session badge.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <set>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/layout.h"
#include "korvane-app/chart/overlays/legend.h"
#include "korvane-app/chart/overlays/tpo_overlay.h"
#include "korvane-app/chart/overlays/volume_profile_overlay.h"
#include "korvane-app/chart/toolbar/label_helpers.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

using chart_types::TpoSettings;
using chart_types::TpoTimezone;

// One frame of the chart panel over `series`; returns the plot rectangle it laid out.
Rect chart_frame(korvane::testing::HeadlessGui& gui, ChartViewState& st,
                 std::shared_ptr<const market::CandleSeries> series) {
  static const ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  ChartPanelContext ctx;
  ctx.theme = &theme;
  ctx.series = std::move(series);
  ctx.asset_prefs = &prefs;
  gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  return ctx.plot_rect.value_or(Rect{});
}

TEST(TpoOverlay, SessionStarts) {
  // 2024-01-10 (a Wednesday) 13:37 UTC; the Monday before is 2024-01-08.
  const std::int64_t wed = 1704893820000LL;
  const std::int64_t monday = 1704672000000LL;
  const std::int64_t day = 1704844800000LL;  // 2024-01-10 00:00 UTC
  struct Case {
    chart_types::TpoAlignment alignment;
    TpoTimezone zone;
    std::uint32_t custom;
    std::int64_t want;
  } cases[] = {
      {chart_types::TpoAlignment::Daily, TpoTimezone::utc(), 0, day},
      {chart_types::TpoAlignment::Daily, TpoTimezone::fixed(120), 0, day - 2 * 3600000},
      {chart_types::TpoAlignment::Weekly, TpoTimezone::utc(), 0, monday},
      {chart_types::TpoAlignment::Weekly, TpoTimezone::fixed(120), 0, monday - 2 * 3600000},  // Sunday 22:00 UTC
      {chart_types::TpoAlignment::CustomMinutes, TpoTimezone::fixed(120), 240, day + 12 * 3600000},
      {chart_types::TpoAlignment::CustomMinutes, TpoTimezone::utc(), 0, wed},  // 0 acts as 1 minute
  };
  for (const Case& c : cases) {
    TpoSettings s;
    s.alignment = c.alignment;
    s.timezone = c.zone;
    s.custom_session_minutes = c.custom;
    EXPECT_EQ(tpo_session_start(wed, s, 0), c.want) << static_cast<int>(c.alignment) << " " << c.zone.minutes;
  }
  TpoSettings local;
  EXPECT_EQ(tpo_session_start(wed, local, 3600000), day - 3600000);  // Local follows the given offset
  EXPECT_EQ(tpo_session_start(-1, TpoSettings{.timezone = TpoTimezone::utc()}, 0), -86400000);
}

TEST(TpoOverlay, LettersAndFingerprint) {
  EXPECT_EQ(tpo_letter(0), 'A');
  EXPECT_EQ(tpo_letter(25), 'Z');
  EXPECT_EQ(tpo_letter(40), 'o');
  EXPECT_EQ(tpo_letter(52), '0');
  EXPECT_EQ(tpo_letter(62), '#');
  TpoSettings a, b;
  b.poc_color.r ^= 1;
  b.show_letters = !b.show_letters;
  EXPECT_EQ(tpo_settings_fingerprint(a), tpo_settings_fingerprint(b));
  b.period_minutes = 15;
  EXPECT_NE(tpo_settings_fingerprint(a), tpo_settings_fingerprint(b));
  TpoSettings c = a, d = a;
  c.timezone = TpoTimezone::fixed(60);
  d.timezone = TpoTimezone::fixed(120);
  EXPECT_NE(tpo_settings_fingerprint(c), tpo_settings_fingerprint(d));
}

TEST(TpoOverlay, LevelTableRolesAndSession) {
  chart_types::TpoSession s;
  s.row_height = 1;
  s.poc = 10;
  s.vah = 12;
  s.val = 8;
  s.ib_high = 11;
  s.ib_low = 7;
  s.top_tail = {true, 16, 14, 3};
  s.bottom_tail = {true, 4, 3, 2};
  s.rows[20].letters = {3};
  s.rows[21].letters = {3, 4};
  struct Case {
    std::int64_t key;
    std::string_view role;
  } cases[] = {{10, "POC"},    {12, "VAH"},   {8, "VAL"},     {11, "IB\u2191"}, {7, "IB\u2193"},
               {15, "B-tail"}, {3, "S-tail"}, {20, "single"}, {21, ""},         {9, ""}};
  for (const Case& c : cases) EXPECT_EQ(tpo_row_role(s, c.key), c.role) << c.key;
  s.poc = 15;  // the POC inside a tail shows as the POC
  EXPECT_EQ(tpo_row_role(s, 15), "POC");

  ChartViewport v;
  v.first_index = 0;
  v.bar_spacing = 10;
  std::vector<chart_types::TpoSession> two(2);
  two[0].first_index = 0;
  two[0].end_index = 5;  // x 0 .. 50
  two[1].first_index = 5;
  two[1].end_index = 10;  // x 50 .. 100
  EXPECT_EQ(tpo_session_at(two, v, 0, 25), &two[0]);
  EXPECT_EQ(tpo_session_at(two, v, 0, 50), &two[0]);  // the shared edge: the earlier session
  EXPECT_EQ(tpo_session_at(two, v, 0, 75), &two[1]);
  EXPECT_EQ(tpo_session_at(two, v, 0, 150), nullptr);
}

// The badge's span figures are axis prices: "R" of a range of 8 reads 8.000, not a price text.
TEST(TpoOverlay, TheBadgeWritesItsSpansAsAxisPrices) {
  korvane::testing::HeadlessGui gui;
  ChartViewState st;
  st.studies.tpo_enabled = true;
  st.studies.tpo_settings = TpoSettings{};
  st.studies.tpo_settings->timezone = TpoTimezone::utc();
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
  for (int i = 0; i < 2; ++i) chart_frame(gui, st, s);
  ASSERT_TRUE(st.studies.tpo_profiles && !st.studies.tpo_profiles->empty());
  const chart_types::TpoSession& pr = st.studies.tpo_profiles->front();
  const std::string range = toolbar::format_axis_price(pr.high - pr.low);
  EXPECT_EQ(range, "8.000");
  // Blanks draw nothing: the figure's name, its value, then the next figure's name.
  const std::string badge = korvane::testing::drawn_text_by_size()[9.5f];
  EXPECT_NE(badge.find("R" + range + "VA"), std::string::npos) << badge;
}

// A chart with the market profile on, in UTC, its legend shown or hidden, no crosshair.
ChartViewState profile_chart(bool legend) {
  ChartViewState st;
  st.show_crosshair = false;
  st.studies.show_legend = legend;
  st.studies.tpo_enabled = true;
  st.studies.tpo_settings = TpoSettings{};
  st.studies.tpo_settings->timezone = TpoTimezone::utc();
  return st;
}

// The session badges sit in one row under the legend block, shown or hidden: at the pane's top
// their text ran over the symbol line and the bar's values.
TEST(TpoOverlay, TheBadgesRunUnderTheLegend) {
  korvane::testing::HeadlessGui gui;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
  for (bool legend : {true, false}) {
    ChartViewState st = profile_chart(legend);
    Rect plot{};
    for (int i = 0; i < 2; ++i) plot = chart_frame(gui, st, s);
    const float below = plot.top + legend_height(st);
    std::size_t badge_glyphs = 0;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (std::fabs(g.size - 9.5f) < 0.01f && g.pos.x >= plot.left && g.pos.x < plot.right) {
        EXPECT_GE(g.pos.y, below) << "legend " << legend << ": badge text over the legend at " << g.pos.x;
        ++badge_glyphs;
      }
    EXPECT_GT(badge_glyphs, 0u) << legend;
  }
}

// A level tag that would lie under the legend block (drawn over the overlays, so the two texts
// ran into each other) is left out; with the legend hidden the same tag shows.
TEST(TpoOverlay, LevelTagsKeepOutOfTheLegend) {
  korvane::testing::HeadlessGui gui;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
  // The shown legend's block, where the hidden legend leaves room.
  float block_bottom = 0.0f, block_right = 0.0f;
  for (bool legend : {true, false}) {
    SCOPED_TRACE(legend ? "legend shown" : "legend hidden");
    ChartViewState st = profile_chart(legend);
    chart_frame(gui, st, s);
    // The session's high in the legend's rows, below the legend's button.
    st.viewport.auto_scale = false;
    st.viewport.price_min = 90.0f;
    st.viewport.price_max = 105.0f;
    Rect plot{};
    for (int i = 0; i < 2; ++i) plot = chart_frame(gui, st, s);
    ASSERT_TRUE(st.studies.tpo_profiles && !st.studies.tpo_profiles->empty());
    if (legend) {
      block_bottom = plot.top + legend_height(st);
      block_right = st.studies.legend_right;
      ASSERT_GT(block_right, plot.left + 100.0f);
    }
    std::size_t tags = 0;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (std::fabs(g.size - 10.5f) < 0.01f && g.code == 'P' && g.pos.y < block_bottom && g.pos.x < block_right) ++tags;
    if (legend)
      EXPECT_EQ(tags, 0u) << "a level tag under the legend";
    else
      EXPECT_GT(tags, 0u) << "the tag is drawn where no legend is";
  }
}

// Nothing of a profile shows inside the legend block (drawn over the overlays): its blocks, bands
// and lines ran through the symbol line, the bar's values and "Add overlay". Every triangle in a
// profile colour is looked at where its clip rectangle lets it show.
TEST(TpoOverlay, TheProfileKeepsOutOfTheLegend) {
  korvane::testing::HeadlessGui gui;
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 60; ++i) market::candle_series_push(*s, {i * 60000LL, 100, 104, 96, 102, 10});
  ChartViewState st = profile_chart(true);
  chart_frame(gui, st, s);
  // The session's upper rows and its high in the legend's rows.
  st.viewport.auto_scale = false;
  st.viewport.price_min = 90.0f;
  st.viewport.price_max = 105.0f;
  Rect plot{};
  for (int i = 0; i < 2; ++i) plot = chart_frame(gui, st, s);
  ASSERT_TRUE(st.studies.tpo_profiles && !st.studies.tpo_profiles->empty());
  const Rect legend{plot.left, plot.top, st.studies.legend_right, plot.top + legend_height(st)};
  ASSERT_GT(legend.right, plot.left + 100.0f);
  const TpoSettings& t = *st.studies.tpo_settings;
  std::set<ImU32> colours;
  for (const chart_types::StudyColor& c :
       {t.poc_color, t.va_color, t.va_edge_color, t.range_line_color, t.single_print_color, t.tail_buy_color,
        t.tail_sell_color, t.ib_color, t.volume_color, t.letter_up_color, t.letter_down_color, t.letter_mid_color,
        t.session_separator_color})
    colours.insert(kit::to_imu32(kit::premultiply({c.r, c.g, c.b, c.a})));
  std::size_t in_legend = 0, elsewhere = 0;
  const ImDrawData* dd = ImGui::GetDrawData();
  for (int l = 0; l < dd->CmdListsCount; ++l) {
    const ImDrawList& list = *dd->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      for (unsigned e = 0; e + 2 < cmd.ElemCount; e += 3) {
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        bool profile = false;
        for (unsigned k = 0; k < 3; ++k) {
          const ImDrawVert& vx = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + e + k]];
          profile = profile || colours.contains(vx.col);
          lo = ImVec2(std::min(lo.x, vx.pos.x), std::min(lo.y, vx.pos.y));
          hi = ImVec2(std::max(hi.x, vx.pos.x), std::max(hi.y, vx.pos.y));
        }
        if (!profile) continue;
        // What the clip rectangle lets show of the triangle's box.
        lo = ImVec2(std::max(lo.x, cmd.ClipRect.x), std::max(lo.y, cmd.ClipRect.y));
        hi = ImVec2(std::min(hi.x, cmd.ClipRect.z), std::min(hi.y, cmd.ClipRect.w));
        if (!(hi.x > lo.x) || !(hi.y > lo.y)) continue;
        const bool overlaps = lo.x < legend.right && hi.x > legend.left && lo.y < legend.bottom && hi.y > legend.top;
        ++(overlaps ? in_legend : elsewhere);
      }
    }
  }
  EXPECT_EQ(in_legend, 0u) << "profile shapes showing in the legend block";
  EXPECT_GT(elsewhere, 0u) << "the profile is drawn outside it";
  // The parts of the pane the profile is painted in.
  const auto parts = pane_outside_box(plot, legend);
  EXPECT_EQ(parts[0], (Rect{legend.right, plot.top, plot.right, legend.bottom}));
  EXPECT_EQ(parts[1], (Rect{plot.left, legend.bottom, plot.right, plot.bottom}));
  const auto whole = pane_outside_box(plot, Rect{plot.left - 50, plot.top, plot.left - 10, plot.top + 40});
  EXPECT_EQ(whole[0], plot) << "a box off the pane keeps nothing out";
}

// Three sub-panes leave the price pane lower than a nine-row hover table: both profile tables
// list only the rows that fit, around the pointer's row, no row runs past the price area's
// bottom, and the tables are drawn over the pane's other layers.
TEST(TpoOverlay, HoverTablesFitAShortPricePane) {
  korvane::testing::HeadlessGui gui;
  ChartViewState st;
  st.show_drawing_sidebar = false;
  st.show_crosshair = false;
  st.studies.show_legend = false;
  st.vol_pane_h = 0;
  st.studies.tpo_enabled = true;
  st.studies.tpo_settings = TpoSettings{};
  st.studies.tpo_settings->timezone = TpoTimezone::utc();
  st.studies.vpvr_enabled = true;
  st.studies.vpvr_settings = chart_types::VpvrSettings{};
  for (std::uint32_t pane = 1; pane <= 3; ++pane) {
    state::ChartIndicator rsi;
    rsi.id = pane;
    rsi.params = indicators::IndicatorKind::Rsi{14};
    rsi.in_pane = true;
    rsi.pane_id = pane;
    st.layout.indicators.push_back(rsi);
    st.layout.indicator_panes.push_back({pane, 150});
  }
  // One day of minute bars climbing and falling 40 points: many rows with letters everywhere.
  auto s = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 1440; ++i) {
    const float c = 100.0f + 40.0f * std::fabs(static_cast<float>(i % 240) / 120.0f - 1.0f);
    market::candle_series_push(*s, {i * 60000LL, c, c + 1, c - 1, c, 10});
  }
  ImFont* mono = ui::find_font(ui::FontFamily::Monospace, 10.0f);
  Rect plot{};
  auto frame = [&] { plot = chart_frame(gui, st, s); };
  frame();
  for (float at : {0.15f, 0.5f, 0.85f}) {
    const float h = price_height(st.viewport);
    ASSERT_GT(h, 0);
    ASSERT_LT(h, 9 * 13 + 25) << "the pane must be lower than a full table";
    gui.mouse_move(ImVec2((plot.left + plot.right) / 2, plot.top + at * h));
    frame();
    frame();
    std::size_t glyphs = 0, first_table = SIZE_MAX, last_pane = 0;
    const std::vector<korvane::testing::DrawnGlyph> drawn = korvane::testing::drawn_glyphs();
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const korvane::testing::DrawnGlyph& g = drawn[i];
      if (g.pos.x >= plot.right) continue;
      if (g.pos.y > plot.bottom && g.pos.y < plot.bottom + 3 * 155) last_pane = std::max(last_pane, i);
      if (g.font == mono && std::fabs(g.size - 10.0f) < 0.01f && g.pos.y < plot.bottom) {
        EXPECT_GE(g.pos.y, plot.top) << at;
        EXPECT_LE(g.pos.y + 10.0f, plot.top + h) << at << " a table row past the price area";
        first_table = std::min(first_table, i);
        ++glyphs;
      }
    }
    EXPECT_GT(glyphs, 0u) << at << ": the tables still show the rows that fit";
    // Drawn after the sub-panes' labels (and the pane's other layers), so nothing covers them.
    EXPECT_GT(last_pane, 0u);
    EXPECT_GT(first_table, last_pane) << at;
  }
}

}  // namespace
}  // namespace korvane::chart
