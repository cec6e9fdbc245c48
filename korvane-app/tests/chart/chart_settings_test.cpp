// The chart settings dialog, the order-flow study settings panel, the template dialogs and the
// custom date range form, driven headless by label through the settings item probe.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>
#include <string>

#include "korvane-app/chart/chart_panel.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/chart_settings_modal.h"
#include "korvane-app/chart/settings/chart_templates.h"
#include "korvane-app/chart/settings/date_range_form.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-app/chart/settings/template_modals.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-core/chart_types/tpo.h"
#include "korvane-core/chart_types/volume_profile.h"
#include "korvane-core/market/order_book.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::settings {
namespace {

using chart_types::TpoTimezone;

// Fixture for driving the settings panels without a display. Drawn controls record their
// rectangles in the item probe under a text key; the helpers look a key up, turn its rectangle
// into a pointer position and feed input to the headless GUI. Tests then read the chart window
// state or theme that the panel edited.
class SettingsGui : public ::testing::Test {
 protected:
  // Members are initialised before the constructor body runs, so gui already exists when the probe
  // is installed.
  SettingsGui() { install_study_item_probe(); }

  // One frame with `body` in a window filling the display.
  void frame(const std::function<void()>& body) {
    gui.run_frame([&] { in_window(body); });
  }
  // The window starts at 0, 0 and covers the display, so a control anywhere on the screen can be
  // reached by the pointer.
  static void in_window(const std::function<void()>& body) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
  }
  // An unknown key fails the test but yields an empty rectangle instead of reading past the end of
  // the map, so the rest of the test still runs.
  StudyItemRect item(const std::string& key) {
    const StudyItemProbe* probe = find_study_item_probe();
    EXPECT_NE(probe, nullptr);
    auto it = probe->items.find(key);
    EXPECT_NE(it, probe->items.end()) << "no control " << key;
    return it == probe->items.end() ? StudyItemRect{} : it->second;
  }
  bool shown(const std::string& key) {
    // Only what was drawn in the last frame counts: the probe is emptied before it.
    const StudyItemProbe* probe = find_study_item_probe();
    return probe && probe->items.contains(key);
  }
  // Draws once (so the control is placed), hovers it, clicks it, then draws once more.
  void click(const std::string& key, const std::function<void()>& body) {
    // The rectangle must come from a fresh frame, since an earlier click may have moved or removed
    // the control.
    fresh_frame(body);
    const StudyItemRect r = item(key);
    const ImVec2 at(r.centre_x(), r.centre_y());
    gui.mouse_move(at);
    frame(body);
    gui.click(at, [&] { in_window(body); });
    // Parks the pointer off the display, so the next frame does not draw the clicked control as
    // hovered.
    gui.mouse_move(ImVec2(-100, -100));
  }
  // Installs the probe again before drawing, which frame() alone does not do. Use this one before
  // expecting a control to be absent, or a key from an earlier frame may still be found.
  void fresh_frame(const std::function<void()>& body) {
    install_study_item_probe();
    frame(body);
  }
  // Down and up each get a frame: the panel has to see the key held, and the next press has to
  // start from a released key.
  void press(ImGuiKey key, const std::function<void()>& body) {
    gui.key(key, true);
    frame(body);
    gui.key(key, false);
    frame(body);
  }

  // Declared first, so it is built before the theme and window state and destroyed after them.
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w = new_chart_window_state();
};

// ---------------------------------------------------------------------------------------------
// Study rows

// A stored value outside its row's range is written back clamped when the row shows, so what
// the panel shows is what the study uses.
TEST_F(SettingsGui, ShowingANumberRowWritesItBackClampedAndADragStaysInsideTheRange) {
  // Both values start outside their rows, one on each side: 10 in a row of 40 to 600 becomes 40,
  // and 9.0 in a row of 0.1 to 1.0 becomes 1.0.
  std::uint32_t value = 10;  // below the row's range
  float f = 9.0f;            // above it
  auto body = [&] {
    study_int_row(theme, "Rows", value, 40, 600);
    study_float_row(theme, "Width", f, 0.1f, 1.0f, 0.01f);
  };
  fresh_frame(body);
  EXPECT_EQ(value, 40u);
  EXPECT_EQ(f, 1.0f);
  value = 20'000;
  fresh_frame(body);
  EXPECT_EQ(value, 600u);
  value = 10;

  // A drag from the shown bound stores a value inside the range.
  const StudyItemRect r = item("Rows");
  const ImVec2 at(r.centre_x(), r.centre_y());
  gui.mouse_move(at);
  // This hover frame already draws the row and so writes the 10 back as 40; the drag therefore
  // starts from the shown bound.
  frame(body);
  gui.mouse_button(0, true);
  frame(body);
  // The pointer travels 40 points in four frames with the button held, because a drag is followed
  // from frame to frame.
  for (int step = 1; step <= 4; ++step) {
    gui.mouse_move(ImVec2(at.x + 10.0f * static_cast<float>(step), at.y));
    frame(body);
  }
  gui.mouse_button(0, false);
  frame(body);
  // Strictly above 40 proves the drag changed the value; the clamp alone would give exactly 40.
  EXPECT_GT(value, 40u);
  EXPECT_LE(value, 600u);
  EXPECT_EQ(f, 1.0f);  // the other row was only shown
}

TEST_F(SettingsGui, PanelFloorDependsOnTheScreenWidth) {
  // With the same first argument of 200 the result falls from 560 at width 700 to 300 at width
  // 720, so the switch lies between them. A first argument of 900 exceeds the floor and comes back
  // 8 smaller, as 892.
  EXPECT_EQ(study_panel_min_height(200.0f, 700.0f), 560.0f);
  EXPECT_EQ(study_panel_min_height(200.0f, 720.0f), 300.0f);
  EXPECT_EQ(study_panel_min_height(900.0f, 1280.0f), 892.0f);
}

// ---------------------------------------------------------------------------------------------
// TPO

TEST_F(SettingsGui, TpoPresetWritesItsFieldsAndDropsTheCachedProfile) {
  w.tpo_enabled = true;
  w.tpo_settings.custom_session_minutes = 500;
  // An empty list is enough here: the test asks just whether the preset sets the pointer to null,
  // which discards a profile built with the old settings.
  w.view.studies.tpo_profiles = std::make_shared<const std::vector<chart_types::TpoSession>>();
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Tpo); };
  // Holds although 500 custom minutes were stored above, so that field does not count in the match
  // with preset 0.
  EXPECT_TRUE(chart_types::tpo_settings_match_preset(0, w.tpo_settings));
  click("preset:Scalping (5 m)", body);
  // A reference, so the checks after later clicks read the live settings and not a copy from this
  // moment.
  const auto& s = w.tpo_settings;
  EXPECT_EQ(s.alignment, chart_types::TpoAlignment::CustomMinutes);
  EXPECT_EQ(s.custom_session_minutes, 360u);
  EXPECT_EQ(s.period_minutes, 5u);
  EXPECT_EQ(s.ib_periods, 6u);
  EXPECT_EQ(s.row_count, 120u);
  EXPECT_EQ(w.view.studies.tpo_profiles, nullptr);
  EXPECT_TRUE(chart_types::tpo_settings_match_preset(2, s));
  // Fixed ticks: the symbol's own tick is one click away.
  w.tpo_settings_sub_tab = 1;
  w.tpo_settings.fixed_ticks = true;
  w.tpo_settings.tick_size = 7.0f;
  click("button:Apply tick", body);
  EXPECT_EQ(w.tpo_settings.tick_size, market::default_tick_size(w.view.symbol));
  w.tpo_settings_sub_tab = 0;
  // With a custom session the timezone rows are gone and the zone stays as stored.
  fresh_frame(body);
  EXPECT_FALSE(shown(std::string(ui::tr(ui::TextKey{1314}, ui::Language::English))));
  EXPECT_EQ(s.timezone, TpoTimezone::local());

  // A preset writes the fields it covers and leaves others alone: the alignment goes back to
  // Daily, while the 360 minutes remain from the Scalping click.
  click("preset:Volume emphasis", body);
  EXPECT_EQ(s.alignment, chart_types::TpoAlignment::Daily);
  EXPECT_EQ(s.custom_session_minutes, 360u);  // kept
  EXPECT_FLOAT_EQ(s.profile_width, 0.45f);
  EXPECT_FLOAT_EQ(s.volume_width, 0.55f);
  EXPECT_TRUE(s.show_volume_profile);
}

// The offset is one signed number of minutes. East and West choose its sign and the number field
// its size, so 60 turned West is stored as -60.
TEST_F(SettingsGui, TpoOffsetSignAndMagnitude) {
  w.tpo_enabled = true;
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Tpo); };
  w.tpo_settings.timezone = TpoTimezone::fixed(60);
  click("item:West", body);
  EXPECT_EQ(w.tpo_settings.timezone, TpoTimezone::fixed(-60));

  // West with nothing to negate stores 0, which shows as East again.
  w.tpo_settings.timezone = TpoTimezone::fixed(0);
  click("item:West", body);
  EXPECT_EQ(w.tpo_settings.timezone, TpoTimezone::fixed(0));

  // An offset beyond 840 minutes is written back clamped once shown, keeping its sign.
  w.tpo_settings.timezone = TpoTimezone::fixed(-900);
  // The second frame draws the value the first one wrote back, so -840 must also be stable once it
  // is in range.
  for (int i = 0; i < 2; ++i) fresh_frame(body);
  EXPECT_EQ(w.tpo_settings.timezone.minutes, -840);
}

// ---------------------------------------------------------------------------------------------
// VPVR and footprint

TEST_F(SettingsGui, VpvrPresetSwitchesFixedTicksOffAndDropsTheProfile) {
  w.vpvr_enabled = true;
  w.vpvr_settings.fixed_ticks = true;
  // Set before the click so that the check below can show the preset leaves it as it was.
  w.vpvr_settings.show_values = true;
  w.vpvr_settings_sub_tab = 1;  // Binning
  w.view.studies.vpvr_profile = std::make_shared<const chart_types::VolumeProfile>();
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Vpvr); };
  // The Binning tab shows one of two rows: the tick size while ticks are fixed, the row count
  // otherwise.
  fresh_frame(body);
  EXPECT_TRUE(shown("Tick size"));
  EXPECT_FALSE(shown("Row count"));
  click("preset:Classical (60)", body);
  const auto& s = w.vpvr_settings;
  EXPECT_FALSE(s.fixed_ticks);
  EXPECT_EQ(s.row_count, 60u);
  EXPECT_FLOAT_EQ(s.profile_width, 0.2f);
  EXPECT_TRUE(s.show_poc && s.show_value_area);
  EXPECT_TRUE(s.show_values);  // nothing here touches it
  EXPECT_EQ(w.view.studies.vpvr_profile, nullptr);
  // The row was absent in the first frame, so finding it now shows the panel switched rows within
  // the frames of the click itself.
  EXPECT_TRUE(shown("Row count"));
}

// The study panel's drop-downs rest in the chart-settings popup style: a bg1 face with a
// one-point border0 outline, square corners.
// Number fields and colour buttons show their state as the drop-downs do: border1 while
// hovered, accent while pressed (a field being dragged).
TEST_F(SettingsGui, NumberFieldsAndColourButtonsOutlineTheirState) {
  float width = 0.5f;
  StudyColor tint{10, 200, 120, 255};
  // The rows are drawn here without the study panel around them, so the body applies the popup
  // style itself.
  auto body = [&] {
    ui::themed_popup_style(theme, [&] {
      study_float_row(theme, "Width", width, 0.1f, 1.0f, 0.01f);
      study_color_row(theme, "Tint", tint);
    });
  };
  // Looks in the last frame's vertices of the test window for one of the given colour within 1.5
  // points of the control's top left corner. The slack allows for an outline that does not sit
  // exactly on the rectangle's edge.
  auto outlined = [&](ui::Color c, const StudyItemRect& r) {
    for (const ImDrawVert& v : ImGui::FindWindowByName("test")->DrawList->VtxBuffer)
      if (v.col == ui::im(c) && std::abs(v.pos.x - r.min_x) < 1.5f && std::abs(v.pos.y - r.min_y) < 1.5f) return true;
    return false;
  };
  for (const char* key : {"Width", "Tint"}) {
    SCOPED_TRACE(key);
    fresh_frame(body);
    const StudyItemRect r = item(key);
    gui.mouse_move(ImVec2(r.centre_x(), r.centre_y()));
    // Drawn twice before checking, so the result does not depend on whether a widget shows a new
    // state at once or one frame later.
    frame(body);
    frame(body);
    EXPECT_TRUE(outlined(theme.border1, r)) << "hovered";
    gui.mouse_button(0, true);
    frame(body);
    frame(body);
    EXPECT_TRUE(outlined(theme.accent, r)) << "pressed";
    // Released and moved away before the next key, so the second control does not start out
    // pressed or hovered.
    gui.mouse_button(0, false);
    gui.mouse_move(ImVec2(-100, -100));
    frame(body);
  }
}

TEST_F(SettingsGui, DropDownsRestInTheThemedPopupStyle) {
  w.vpvr_enabled = true;
  w.vpvr_settings_sub_tab = 0;
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Vpvr); };
  fresh_frame(body);
  fresh_frame(body);
  const StudyItemRect r = item(std::string(ui::tr(ui::TextKey{1305}, ui::Language::English)));
  // Searches the draw lists of all windows, not just the test window, because child windows and
  // popups in ImGui can have lists of their own.
  auto drawn_at = [&](ui::Color c, float x, float y) {
    for (const ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
      for (const ImDrawVert& v : win->DrawList->VtxBuffer)
        if (v.col == ui::im(c) && std::abs(v.pos.x - x) < 1.5f && std::abs(v.pos.y - y) < 1.5f) return true;
    return false;
  };
  // Both colours are looked for at the same corner: the face fills the box and the outline runs
  // around it.
  EXPECT_TRUE(drawn_at(theme.bg1, r.min_x, r.min_y));
  EXPECT_TRUE(drawn_at(theme.border0, r.min_x, r.min_y));
}

TEST_F(SettingsGui, FootprintColourResetCopiesTheThemeAndNothingElse) {
  w.view.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Footprint);
  w.fp_settings_sub_tab = 1;
  // These two are not colours. They are set before the click so the last checks can tell a colour
  // reset from a reset of the whole settings.
  w.footprint_settings.enable_gradient = false;
  w.footprint_settings.imbalance_ratio = 7.0f;
  ui::theme_colors_for_preset(theme, 9);  // a light preset with other colours
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Footprint); };
  click("button:Reset all footprint colors to theme", body);
  const auto& s = w.footprint_settings;
  // The study colour and the theme colour are different types, so they are compared channel by
  // channel.
  auto same = [](chart_types::StudyColor a, ui::Color b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  };
  EXPECT_TRUE(same(s.buy_color, theme.footprint_buy));
  EXPECT_TRUE(same(s.sell_color, theme.footprint_sell));
  EXPECT_TRUE(same(s.poc_color, theme.footprint_poc));
  EXPECT_TRUE(same(s.imbalance_buy_color, theme.footprint_imbalance_buy));
  EXPECT_TRUE(same(s.imbalance_sell_color, theme.footprint_imbalance_sell));
  EXPECT_TRUE(same(s.candle_bull_color, theme.candle_bull));
  EXPECT_TRUE(same(s.candle_bear_color, theme.candle_bear));
  EXPECT_FALSE(s.enable_gradient);
  EXPECT_EQ(s.imbalance_ratio, 7.0f);
}

TEST_F(SettingsGui, SwitchingStudiesKeepsEachStudysOwnTab) {
  w.tpo_enabled = w.vpvr_enabled = true;
  // Each study keeps its tab index in its own field. Choosing a tab in the VPVR panel must not
  // move the TPO one, which the later frame confirms by showing the Volume tab's row.
  click("tab:Volume", [&] { study_settings_panel(w, theme, ChartStudy::Tpo); });
  click("tab:Value Area", [&] { study_settings_panel(w, theme, ChartStudy::Vpvr); });
  EXPECT_EQ(w.tpo_settings_sub_tab, 4);
  EXPECT_EQ(w.vpvr_settings_sub_tab, 3);
  fresh_frame([&] { study_settings_panel(w, theme, ChartStudy::Tpo); });
  EXPECT_TRUE(shown("Volume width (fraction)"));
  w.tpo_settings_sub_tab = 9;  // no such tab: no content, no failure
  fresh_frame([&] { study_settings_panel(w, theme, ChartStudy::Tpo); });
  EXPECT_FALSE(shown("Volume width (fraction)"));
}

TEST_F(SettingsGui, RemoveReportsTheClick) {
  w.vpvr_enabled = true;
  bool removed = false;
  // The body runs in several frames during one click and the panel reports the click in its return
  // value, so the reports are gathered with |=; a plain assignment would be overwritten by the
  // next frame.
  click("button:REMOVE", [&] { removed |= study_settings_panel(w, theme, ChartStudy::Vpvr).remove_clicked; });
  EXPECT_TRUE(removed);
  EXPECT_TRUE(w.vpvr_enabled);  // the caller takes it off
}

// ---------------------------------------------------------------------------------------------
// Heatmap

TEST_F(SettingsGui, HeatmapDefaultsLieInsideTheirRowsAndAutoFitAsksForAFit) {
  w.view.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Heatmap); };
  w.heatmap_settings_sub_tab = 1;
  fresh_frame(body);
  EXPECT_EQ(w.heatmap_settings.history_slots, 28800u);
  // Drawing a number row writes its value back clamped, so a default outside its row's range on
  // this page would make the settings differ from fresh ones here.
  EXPECT_EQ(w.heatmap_settings, chart_types::HeatmapSettings{});

  w.heatmap_settings_sub_tab = 2;
  // Cleared first, so a pending fit seen later can come only from the clicks.
  w.view.heatmap_fit_pending = false;
  click("Auto-fit view to buffer", body);  // on -> off: nothing more
  EXPECT_FALSE(w.heatmap_settings.auto_fit_to_buffer);
  EXPECT_FALSE(w.view.heatmap_fit_pending);
  click("Auto-fit view to buffer", body);  // off -> on: a fit is asked for
  EXPECT_TRUE(w.heatmap_settings.auto_fit_to_buffer);
  EXPECT_TRUE(w.view.heatmap_fit_pending);
}

TEST_F(SettingsGui, ImportNeedsAKeyAndADateAndQueuesOneRequest) {
  w.view.chart_type = static_cast<std::uint8_t>(chart_types::ChartType::Heatmap);
  w.heatmap_settings_sub_tab = 3;
  auto body = [&] { study_settings_panel(w, theme, ChartStudy::Heatmap); };
  EXPECT_EQ(w.data.tardis_exchange, "binance");
  w.data.tardis_api_key = "secret";
  w.data.tardis_date = "   ";  // blank after trimming
  click("button:Import", body);
  // A date of nothing but spaces counts as missing. The click is ignored quietly: no request is
  // queued and the status stays unset.
  EXPECT_FALSE(w.data.backfill_requested);
  EXPECT_FALSE(w.data.backfill_status);

  w.data.tardis_date = "2025-11-14";
  click("button:Import", body);
  EXPECT_TRUE(w.data.backfill_requested);
  EXPECT_EQ(w.data.backfill_status, "Backfill: queued\u2026");

  // Takes the queued request away and marks a backfill as running, so a second click that got
  // through would show as a new request.
  w.data.backfill_requested = false;
  w.data.backfill_running = true;  // in flight: the button is disabled
  click("button:Import", body);
  EXPECT_FALSE(w.data.backfill_requested);
}

// ---------------------------------------------------------------------------------------------
// Chart settings dialog

TEST(ChartSettingsRect, SizeAndPlaceByScreen) {
  struct Case {
    float w, h;
    ChartSettingsPanelRect want;
  };
  // At 1920 by 1080 the full 680 by 520 panel is centred: (1920 - 680) / 2 = 620 and (1080 - 520)
  // / 2 = 280. At 700 by 500 it keeps 32 points free on each side, 700 - 64 = 636. Narrow screens
  // leave 4 points, 500 - 8 = 492. The size does not go below 320 by 240, so at 300 by 200 the
  // centred panel starts off the screen at -10, -20.
  for (const Case& c : {Case{1920, 1080, {620, 280, 680, 520, false}}, Case{700, 500, {32, 32, 636, 436, false}},
                        Case{500, 400, {4, 4, 492, 392, true}}, Case{300, 200, {-10, -20, 320, 240, true}}}) {
    const ChartSettingsPanelRect r = chart_settings_panel_rect(c.w, c.h);
    EXPECT_EQ(r.width, c.want.width) << c.w;
    EXPECT_EQ(r.height, c.want.height) << c.w;
    EXPECT_EQ(r.x, c.want.x) << c.w;
    EXPECT_EQ(r.y, c.want.y) << c.w;
    EXPECT_EQ(r.narrow, c.want.narrow) << c.w;
  }
}

TEST_F(SettingsGui, DisplayPageEditsTheChartAndContinuousAsksForAReload) {
  w.menus.chart_settings_open = true;
  w.settings_tab = 7;  // read as the Display page and written back
  auto body = [&] { chart_settings_modal(w, theme, 3); };
  fresh_frame(body);
  EXPECT_EQ(w.settings_tab, 0);
  click("Grid", body);
  click("Sweep markers", body);
  click("Legend", body);
  EXPECT_FALSE(w.view.show_grid);
  EXPECT_TRUE(w.sweep_show);
  EXPECT_FALSE(w.show_legend);
  // The saved chart carries the edits.
  const state::PersistedChartState saved = chart_state_to_persisted(w);
  EXPECT_FALSE(saved.show_grid);
  EXPECT_TRUE(saved.sweep_show);

  // Cleared so that the flag read after the click belongs to that click. Grid, sweep markers and
  // legend are display edits, while this one asks for the bars to be loaded again.
  w.reload_requested = false;
  click("Continuous (close gaps)", body);
  EXPECT_FALSE(w.view.prefs.continuous_session);
  EXPECT_TRUE(w.reload_requested);
  w.reload_requested = false;
  fresh_frame(body);  // unchanged: no reload
  EXPECT_FALSE(w.reload_requested);
  EXPECT_TRUE(w.menus.chart_settings_open);
}

TEST_F(SettingsGui, TheChartsNextBakeFollowsTheDisplayPage) {
  auto series = std::make_shared<market::CandleSeries>();
  for (int i = 0; i < 50; ++i)
    market::candle_series_push(*series, {1'700'000'000'000LL + i * 60000LL, 100, 104, 98, 101, 10});
  std::vector<renderer::ChartPaintCallback> bakes;
  AssetClassPrefsMap prefs;
  // Draws one chart frame and collects its paint data. The list is emptied first, so entry 0
  // belongs to the frame just drawn.
  auto draw_chart = [&] {
    bakes.clear();
    ChartPanelContext ctx;
    ctx.theme = &theme;
    ctx.series = series;
    ctx.asset_prefs = &prefs;
    ctx.bakes = &bakes;
    // The panel draws from the same w.view that the dialog edits, so a change reaches the chart at
    // its next frame without any copying.
    frame([&] { draw_chart_panel(ctx, 3, &w.view); });
    ASSERT_EQ(bakes.size(), 1u);
  };
  draw_chart();
  // Index 3 of a colour is its alpha. A hidden grid keeps its slot among the colours and becomes
  // fully transparent.
  EXPECT_GT(bakes[0].colors[1][3], 0.0f);  // grid drawn
  w.menus.chart_settings_open = true;
  click("Grid", [&] { chart_settings_modal(w, theme, 3); });
  w.menus.chart_settings_open = false;
  draw_chart();
  EXPECT_EQ(bakes[0].colors[1][3], 0.0f);  // grid gone from the image
}

TEST_F(SettingsGui, PagesSyncOptionsAndTheWaysToClose) {
  w.menus.chart_settings_open = true;
  auto body = [&] { chart_settings_modal(w, theme, 3); };
  click("page:Sync", body);
  EXPECT_EQ(w.settings_tab, 2);
  EXPECT_TRUE(shown("Timeframe"));
  click("Timeframe", body);
  EXPECT_TRUE(w.view.sync_options.timeframe);  // editable outside a link group too

  click("page:Colors", body);
  EXPECT_EQ(w.settings_tab, 1);
  EXPECT_NE(theme.preset, ui::ThemePreset::Custom);  // opening the page changes nothing
  EXPECT_TRUE(shown("color:candle_up"));

  click("button:Done", body);
  EXPECT_FALSE(w.menus.chart_settings_open);
  EXPECT_EQ(w.settings_tab, 1);  // the page survives closing

  w.menus.chart_settings_open = true;
  fresh_frame(body);
  click("button:Close", body);
  EXPECT_FALSE(w.menus.chart_settings_open);

  w.menus.chart_settings_open = true;
  fresh_frame(body);
  press(ImGuiKey_Escape, body);
  EXPECT_FALSE(w.menus.chart_settings_open);

  // A click inside the panel keeps it; one on the dimmed area closes it.
  w.menus.chart_settings_open = true;
  fresh_frame(body);
  // The page button serves as an anchor: a point 40 to the right of and 40 below its lower right
  // corner lies inside the panel, away from the button.
  const StudyItemRect inside = item("page:Display");
  gui.mouse_move(ImVec2(inside.max_x + 40, inside.max_y + 40));
  frame(body);
  gui.click(ImVec2(inside.max_x + 40, inside.max_y + 40), [&] { in_window(body); });
  EXPECT_TRUE(w.menus.chart_settings_open);
  // The panel is centred with a margin on a display of this size, so 10, 10 falls on the dimmed
  // area around it.
  gui.mouse_move(ImVec2(10, 10));
  frame(body);
  gui.click(ImVec2(10, 10), [&] { in_window(body); });
  EXPECT_FALSE(w.menus.chart_settings_open);
}

TEST_F(SettingsGui, EditingAChartColourMakesTheWholeThemeCustom) {
  w.menus.chart_settings_open = true;
  w.settings_tab = 1;
  auto body = [&] { chart_settings_modal(w, theme, 3); };
  fresh_frame(body);
  EXPECT_TRUE(shown("color:candle_up"));
  // A copy, taken before the edit, because the live colours change with the theme.
  const ui::ColorSet before = theme.live();
  click("color:candle_up", body);  // opens the swatch's picker
  EXPECT_EQ(theme.preset, ui::ThemePreset::Onyx);
  // A press inside the picker's square picks a colour.
  const StudyItemRect sw = item("color:candle_up");
  // Computes the picker's corner with the popup placement functions, from the swatch's rectangle
  // and the 1280 by 800 display, since the test does not look the picker up by key.
  const ImVec2 popup(ui::color_popup_x(sw.min_x, sw.max_x, 0.0f, 1280.0f),
                     ui::color_popup_y(sw.centre_y(), 0.0f, 800.0f));
  const ImVec2 at(popup.x + 8.0f + 30.0f, popup.y + 8.0f + 150.0f);
  gui.mouse_move(at);
  frame(body);
  gui.click(at, [&] { in_window(body); });
  // Opening the picker left the preset at Onyx; the first picked colour is what switches the theme
  // to Custom, and from then on the live colours are the custom set.
  EXPECT_EQ(theme.preset, ui::ThemePreset::Custom);
  EXPECT_NE(theme.custom_colors.candle_bull, before.candle_bull);
  EXPECT_EQ(theme.live(), theme.custom_colors);
  // The renderer draws body, border and wick: all three take the chosen colour.
  const auto rgba = ui::theme_colors_to_rgba(theme);
  for (std::size_t part : {3u, 4u, 5u}) EXPECT_EQ(rgba[part], kit::to_f32x4(theme.candle_bull)) << part;
  EXPECT_EQ(theme.candle_bear_body, before.candle_bear_body);  // every colour of the theme now shows the custom set
}

TEST(ChartSettingsLayout, EveryPageFitsItsPanelOnCommonScreens) {
  for (const ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080), ImVec2(560, 700)}) {
    korvane::testing::HeadlessGui gui{screen};
    ui::ThemeColors theme = ui::default_theme();
    ChartWindowState w = new_chart_window_state();
    const ChartSettingsPanelRect r = chart_settings_panel_rect(screen.x, screen.y);
    for (std::uint8_t page = 0; page < 3; ++page) {
      w.menus.chart_settings_open = true;
      w.settings_tab = page;
      install_study_item_probe();
      // ImGui settles some sizes and scroll ranges from what the previous frame measured, so a
      // second frame is drawn before the positions are read.
      for (int i = 0; i < 2; ++i) gui.run_frame([&] { chart_settings_modal(w, theme, 1); });
      const StudyItemProbe* probe = find_study_item_probe();
      // Guards the loop below, which would pass without checking anything if the probe were empty.
      ASSERT_GT(probe->items.size(), 6u);
      for (const auto& [key, it] : probe->items) {
        // Inside the panel, and rows right of the page list and left of the content margin;
        // rows below the content area are reached by scrolling it.
        const bool row = key.find(':') == std::string::npos || key.starts_with("color:");
        EXPECT_GE(it.min_x, r.x) << key << " page " << int(page) << " at " << screen.x;
        // On the 1920 by 1080 screen the panel spans 620 to 1300, so rows must end by 1276 and the
        // other controls by 1280; rows must start no earlier than 620 + 190 + 24 = 834.
        EXPECT_LE(it.max_x, r.x + r.width - (row ? 24.0f : 20.0f))
            << key << " page " << int(page) << " at " << screen.x;
        EXPECT_GE(it.min_y, r.y) << key;
        if (!row) EXPECT_LE(it.max_y, r.y + r.height) << key << " page " << int(page) << " at " << screen.x;
        if (row) EXPECT_GE(it.min_x, r.x + (r.narrow ? 0.0f : 190.0f) + 24.0f) << key;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Custom date range

TEST_F(SettingsGui, DateRangeApplyStopsFollowingAndCancelLeavesTheChart) {
  // The flags start opposite to what Apply should leave behind, so the cancel checks show that
  // closing the form changed neither of them.
  bool open = true, apply = false, follow = true;
  std::string from = "2024-01-01", to = "2024-01-31";
  auto body = [&] { custom_date_range_form(theme, 1, follow, apply, from, to, open); };
  click("button:" + std::string(ui::tr(ui::TextKey{855}, ui::Language::English)), body);
  EXPECT_FALSE(open);
  EXPECT_FALSE(apply);
  EXPECT_TRUE(follow);
  // The cancel click closed the form, so it is opened again by hand before Apply is tried.
  open = true;
  click("button:Apply", body);
  EXPECT_FALSE(open);
  EXPECT_TRUE(apply);
  EXPECT_FALSE(follow);
}

}  // namespace
}  // namespace korvane::chart::settings
