// The faces of the profile overlays' texts: table rows and the TPO letters in the fixed-advance
// face, so that columns and the three letter lines stay aligned.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <string_view>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart {
namespace {

std::string_view family_of(const ImFont* f) {
  const std::string_view name = f->ConfigData->Name;
  return name.substr(0, name.find('@'));
}

// A chart of `bars` one-minute bars with the overlays `st` asks for, drawn for three frames.
void draw_test_chart(korvane::testing::HeadlessGui& gui, ChartViewState& st, int bars) {
  ui::ThemeColors theme = ui::default_theme();
  AssetClassPrefsMap prefs;
  st.show_drawing_sidebar = false;
  st.studies.show_legend = false;
  auto series = std::make_shared<market::CandleSeries>();
  constexpr std::int64_t t0 = 1'704'873'600'000LL;  // 2024-01-10 08:00 UTC
  for (int i = 0; i < bars; ++i) {
    const float mid = 100.0f + static_cast<float>(i % 10);
    market::candle_series_push(*series, {t0 + i * 60000LL, mid, mid + 2, mid - 2, mid + 1, 5.0f + i});
  }
  for (int frame = 0; frame < 3; ++frame) {
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    gui.frame([&](ImDrawList*) { draw_chart_panel(ctx, 1, &st); });
  }
}

void enable_tpo(ChartViewState& st, bool letters) {
  chart_types::TpoSettings s;
  s.show_letters = letters;
  s.timezone = chart_types::TpoTimezone::utc();
  st.studies.tpo_enabled = true;
  st.studies.tpo_settings = s;
}

TEST(OverlayFonts, ProfileTablesAndTpoLettersAreMonospace) {
  struct Case {
    const char* name;
    bool tpo;
  } cases[] = {{"volume profile", false}, {"tpo", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvane::testing::HeadlessGui gui(ImVec2(1000, 600));
    ChartViewState st;
    if (c.tpo) {
      enable_tpo(st, true);
    } else {
      st.studies.vpvr_enabled = true;
      st.studies.vpvr_settings = chart_types::VpvrSettings{};
    }
    const ImVec2 pointer(300, 300);
    gui.mouse_move(pointer);
    draw_test_chart(gui, st, 40);
    int table_digits = 0, letters = 0;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs()) {
      // The level table opens beside the pointer; its rows are the only small digits there (the
      // watermark behind it is large).
      const bool in_table = g.pos.y > pointer.y - 80 && g.pos.y < pointer.y + 80 &&
                            std::abs(g.pos.x - pointer.x) > 18 && std::abs(g.pos.x - pointer.x) < 330 && g.size < 11.0f;
      if (in_table && g.code >= '0' && g.code <= '9') {
        ++table_digits;
        EXPECT_EQ(family_of(g.font), "Monospace") << char(g.code) << " at " << g.pos.x << "," << g.pos.y;
      }
      // The period letters are the only text drawn this small.
      if (c.tpo && g.size < 7.0f && g.code >= 'A' && g.code <= 'Z') {
        ++letters;
        EXPECT_EQ(family_of(g.font), "Monospace") << char(g.code) << " at " << g.pos.x << "," << g.pos.y;
      }
    }
    EXPECT_GT(table_digits, 10);
    if (c.tpo) EXPECT_GT(letters, 4);
  }
}

// The day-type badge ("Normal · 49p") of a TPO session shows only where the session is wide
// enough for it; a one-bar session (its history failed to load) would run it over the legend.
TEST(OverlayFonts, TpoDayTypeBadgeShowsOnlyWhereItsSessionHasRoom) {
  for (const int bars : {40, 1}) {
    SCOPED_TRACE(bars);
    korvane::testing::HeadlessGui gui(ImVec2(1000, 600));
    ChartViewState st;
    enable_tpo(st, false);
    draw_test_chart(gui, st, bars);
    // The badge's "·" between the day type and the period count.
    int dots = 0;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (g.code == 0xB7 && g.size > 9.0f && g.size < 10.0f) ++dots;
    EXPECT_EQ(dots > 0, bars > 1);
  }
}

}  // namespace
}  // namespace korvane::chart
