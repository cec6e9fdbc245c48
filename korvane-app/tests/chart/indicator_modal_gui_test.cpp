// The indicator modal driven headless: adding from the picker, editing in the inspector,
// hiding and removing, closing, and the chart record that survives a restart.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/compare_modal.h"
#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/chart/indicator_menu/indicator_modal.h"
#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/chart/toolbar/symbol_picker.h"
#include "korvane-app/script_indicator/custom_indicator_registry.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::indicator_menu {
namespace {

class IndicatorModalGui : public ::testing::Test {
 protected:
  IndicatorModalGui() {
    w.menus.indicator_picker_open = true;
    set_widget_rect_log(&log);
  }
  ~IndicatorModalGui() override { set_widget_rect_log(nullptr); }

  void draw() {
    log.clear();
    if (w.menus.indicator_picker_open) indicator_modal_host(w, theme, 7);
  }
  void frame() {
    gui.run_frame([&] { draw(); });
  }
  // The n-th widget of the last frame with this label.
  std::optional<ImVec2> find(std::string_view key, std::size_t n = 0) const {
    for (const auto& r : log)
      if (r.key == key && n-- == 0) return r.centre();
    return std::nullopt;
  }
  bool click(std::string_view key, std::size_t n = 0) {
    frame();
    const auto at = find(key, n);
    if (!at) return false;
    gui.mouse_move(*at);
    frame();
    gui.click(*at, [&] { draw(); });
    frame();
    return true;
  }
  void add_from_picker(std::string_view label) {
    w.indicator_modal.search = std::string(label);
    ASSERT_TRUE(click("ADD")) << label;
  }
  // Wheel over the inspector's tab body, just under its tab row.
  void scroll_tab_body(float wheel) {
    frame();
    const auto tab = find("Inputs");
    ASSERT_TRUE(tab);
    gui.mouse_move(ImVec2(tab->x, tab->y + 60));
    frame();
    gui.mouse_wheel(wheel);
    frame();
    frame();
  }
  void type_into(std::string_view field, std::string_view text) {
    frame();
    const auto at = find(field);
    ASSERT_TRUE(at) << field;
    gui.modifiers({.ctrl = true});
    gui.click(*at, [&] { draw(); });
    gui.modifiers({});
    frame();
    gui.type_text(text);
    frame();
    gui.key(ImGuiKey_Enter, true);  // the text field reads the held key
    frame();
    gui.key(ImGuiKey_Enter, false);
    frame();
  }

  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w = new_chart_window_state();
  std::vector<WidgetRect> log;
};

TEST_F(IndicatorModalGui, EveryQuickPickAddsFromThePicker) {
  const auto& picks = quick_picks();
  for (std::size_t i = 0; i < picks.size(); ++i) {
    add_from_picker(picks[i].label);
    const auto& list = w.view.layout.indicators;
    ASSERT_EQ(list.size(), i + 1) << picks[i].label;
    EXPECT_EQ(list.back().params, picks[i].make()) << picks[i].label;
    EXPECT_EQ(list.back().in_pane, picks[i].in_pane);
    EXPECT_EQ(list.back().id, i + 1);
    EXPECT_EQ(w.view.studies.selected_indicator, list.back().id);
  }
  // Pane studies share a pane with those on their own value scale: the 0-100 oscillators (RSI,
  // Stoch, ADX) one pane, every other kind (MACD, ATR, CCI, Williams R, OBV, RVOL, OB Imbalance) its own.
  EXPECT_EQ(w.view.layout.indicator_panes.size(), 8u);
  // The picker now offers SETTINGS for an entry on the chart.
  w.indicator_modal.search = "SMA 20";
  frame();
  EXPECT_TRUE(find("SETTINGS"));
}

// The picker's count is the rows it shows, descriptions searched as the rows are.
TEST_F(IndicatorModalGui, TheResultCountIsTheRowsShown) {
  for (std::string_view search : {"ATR", "rsi", "vol", "band", "profile", "order book", "zzz"}) {
    SCOPED_TRACE(search);
    w.indicator_modal.search = std::string(search);
    frame();
    frame();
    std::size_t rows = 0;
    while (find("ADD", rows)) ++rows;
    EXPECT_EQ(count_indicator_matches(IndicatorCategory::All, search, {}), rows);
    if (search == "ATR") EXPECT_GE(rows, 2u) << "ATR is named in other studies' descriptions";
  }
}

TEST_F(IndicatorModalGui, InspectorEditsReachTheChartRecordAndSurviveARestart) {
  add_from_picker("RSI 14");
  ASSERT_EQ(w.view.layout.indicators.size(), 1u);
  auto& rsi = w.view.layout.indicators[0];

  type_into("Length", "21");
  EXPECT_EQ(std::get<IndicatorKind::Rsi>(rsi.params.value).period, 21u);
  type_into("Length", "900");  // outside 1..500: refused, nothing stored, the error shows
  EXPECT_EQ(std::get<IndicatorKind::Rsi>(rsi.params.value).period, 21u);
  EXPECT_TRUE(find("error:Length"));
  type_into("Length", "30");
  EXPECT_FALSE(find("error:Length"));
  type_into("Length", "-");  // does not read (the field itself filters out letters)
  EXPECT_EQ(std::get<IndicatorKind::Rsi>(rsi.params.value).period, 30u);
  EXPECT_TRUE(find("error:Length"));

  ASSERT_TRUE(click("Style"));
  EXPECT_EQ(w.indicator_settings_tab, 1);
  ASSERT_TRUE(click("swatch3"));
  EXPECT_EQ(rsi.color, (std::array<std::uint8_t, 3>{239, 83, 80}));

  ASSERT_TRUE(click("HIDE"));
  EXPECT_FALSE(rsi.visible);

  // Open a second pane study in a pane of its own.
  w.indicator_modal.new_panes_separate = true;
  add_from_picker("MACD");
  ASSERT_EQ(w.view.layout.indicator_panes.size(), 2u);

  const auto persisted = state::persisted_chart_state_to_value(chart_state_to_persisted(w));
  ASSERT_TRUE(persisted);
  auto back = state::persisted_chart_state_from_value(*persisted);
  ASSERT_TRUE(back);
  ChartWindowState restarted = new_chart_window_state();
  apply_persisted_chart_state(restarted, std::move(*back));
  EXPECT_EQ(restarted.view.layout.indicators, w.view.layout.indicators);
  EXPECT_EQ(restarted.view.layout.indicator_panes.size(), 2u);
  EXPECT_EQ(restarted.indicator_settings_tab, w.indicator_settings_tab);

  // Remove both from the On This Chart list; the inspector empties.
  ASSERT_TRUE(click("REMOVE"));
  ASSERT_TRUE(click("REMOVE"));
  EXPECT_TRUE(w.view.layout.indicators.empty());
  EXPECT_TRUE(w.view.layout.indicator_panes.empty());
  EXPECT_FALSE(w.view.studies.selected_indicator);
}

// A value from a file outside a field's range is shown as stored; drawing its row writes nothing.
TEST_F(IndicatorModalGui, StoredValuesOutsideTheRangeAreNotRewrittenByShowingThem) {
  state::ChartIndicator ob;
  ob.id = 1;
  ob.params = IndicatorKind{IndicatorKind::ObImbalance{80.0f, {1, 2, 3}, {4, 5, 6}, true, true}};
  ob.in_pane = true;
  state::ChartIndicator sma;
  sma.id = 2;
  sma.params = IndicatorKind{IndicatorKind::Sma{900}};
  w.view.layout.indicators = {ob, sma};
  w.view.layout.next_indicator_id = 3;
  for (std::uint32_t shown : {1u, 2u}) {
    w.view.studies.selected_indicator = shown;
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(find(shown == 1 ? "Percentile" : "Length"));
  }
  EXPECT_EQ(std::get<IndicatorKind::ObImbalance>(w.view.layout.indicators[0].params.value).percentile, 80.0f);
  EXPECT_EQ(std::get<IndicatorKind::Sma>(w.view.layout.indicators[1].params.value).period, 900u);
}

TEST_F(IndicatorModalGui, EscapeClosesAndKeepsTheSearch) {
  w.indicator_modal.search = "rsi";
  frame();
  gui.press(shell::Key::Escape);
  frame();
  EXPECT_FALSE(w.menus.indicator_picker_open);
  EXPECT_EQ(w.indicator_modal.search, "rsi");
}

// The search that found a study is done with once the study is added or one is removed.
TEST_F(IndicatorModalGui, AddingOrRemovingEmptiesTheSearch) {
  add_from_picker("RSI 14");
  ASSERT_EQ(w.view.layout.indicators.size(), 1u);
  EXPECT_TRUE(w.indicator_modal.search.empty());
  w.indicator_modal.search = "macd";
  ASSERT_TRUE(click("REMOVE"));
  EXPECT_TRUE(w.view.layout.indicators.empty());
  EXPECT_TRUE(w.indicator_modal.search.empty());
}

TEST_F(IndicatorModalGui, NarrowScreensEmptyTheSearch) {
  korvane::testing::HeadlessGui narrow{ImVec2(700, 800)};
  w.indicator_modal.search = "rsi";
  narrow.run_frame([&] { draw(); });
  EXPECT_TRUE(w.indicator_modal.search.empty());
  EXPECT_TRUE(w.menus.indicator_picker_open);
}

TEST_F(IndicatorModalGui, StudySettingsSwitchTheStudyOnAndSelectIt) {
  w.indicator_modal.search = "tpo";
  ASSERT_TRUE(click("SETTINGS"));
  EXPECT_TRUE(w.tpo_enabled);
  EXPECT_EQ(w.indicator_modal.selected_study, static_cast<std::uint8_t>(ChartStudy::Tpo));
}

TEST_F(IndicatorModalGui, ACustomScriptPinnedFromTheLibraryShowsAsActive) {
  app::reset_custom_indicator_registry();
  app::publish_custom_indicator_library({{"00000000-0000-4000-8000-000000000001", "Mine", "plot(close)"}});
  w.indicator_tab = static_cast<std::uint8_t>(IndicatorCategory::Custom);
  ASSERT_TRUE(click("pin to chart"));
  EXPECT_TRUE(app::is_custom_indicator_active("00000000-0000-4000-8000-000000000001"));
  frame();
  EXPECT_TRUE(find("unpin"));
  ASSERT_TRUE(click("unpin"));
  EXPECT_FALSE(app::is_custom_indicator_active("00000000-0000-4000-8000-000000000001"));
  app::reset_custom_indicator_registry();
}

}  // namespace
}  // namespace korvane::chart::indicator_menu

namespace korvane::chart::indicator_menu {
namespace {

std::vector<std::string> suggestion_symbols(std::string_view input, std::string_view own) {
  std::vector<std::string> out;
  for (std::size_t i : compare_suggestions(input, own)) out.emplace_back(toolbar::suggested_symbols()[i].symbol);
  return out;
}

// The three columns fit the body at the common screen sizes: no sideways scrolling, and the
// right column ends inside the window.
// The guide line style list shows the pointing hand over its entries.
TEST_F(IndicatorModalGui, GuideStyleEntriesShowThePointingHand) {
  add_from_picker("RSI 14");
  ASSERT_TRUE(click("Style"));
  // Down to the pane guides, until the drop-down shows below the tab row.
  auto in_view = [&] {
    const auto at = find("Guide line style"), tab = find("Inputs");
    return at && tab && at->y > tab->y + 40 && at->y < tab->y + 160;
  };
  for (int i = 0; i < 40 && !in_view(); ++i) scroll_tab_body(-1);
  ASSERT_TRUE(in_view());
  ASSERT_TRUE(click("Guide line style"));
  ImGuiContext& g = *GImGui;
  ASSERT_FALSE(g.OpenPopupStack.empty());
  const ImGuiWindow* list = g.OpenPopupStack.back().Window;
  ASSERT_NE(list, nullptr);
  gui.mouse_move(ImVec2(list->DC.CursorStartPos.x + 10, list->DC.CursorStartPos.y + 6));
  frame();
  frame();
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(IndicatorModalLayout, ColumnsFitTheWindow) {
  for (const ImVec2 screen : {ImVec2(1280, 800), ImVec2(1920, 1080)}) {
    korvane::testing::HeadlessGui gui{screen};
    ui::ThemeColors theme = ui::default_theme();
    ChartWindowState w = new_chart_window_state();
    w.menus.indicator_picker_open = true;
    for (int i = 0; i < 3; ++i) gui.run_frame([&] { indicator_modal_host(w, theme, 7); });
    const ImGuiWindow *body = nullptr, *right = nullptr;
    for (const ImGuiWindow* win : GImGui->Windows) {
      const std::string_view name = win->Name;
      const bool child = name.find("/##") != std::string_view::npos;
      if (!child && name.find("/indicator_modal_body_") != std::string_view::npos) body = win;
      if (name.find("/##on_this_chart") != std::string_view::npos) right = win;
    }
    ASSERT_TRUE(body && right) << screen.x;
    EXPECT_EQ(body->ScrollMax.x, 0.0f) << screen.x;
    EXPECT_EQ(right->ScrollMax.x, 0.0f) << screen.x;  // its content is not cut at its right edge
    EXPECT_LE(right->Rect().Max.x, body->Rect().Max.x + 0.5f) << screen.x;
  }
}

TEST(IndicatorCounts, OneWordForEveryCount) {
  EXPECT_EQ(indicator_count_text(24, 876, ui::Language::English), "24 STUDIES");
  EXPECT_EQ(indicator_count_text(1, 876, ui::Language::English), "1 STUDIES");
  EXPECT_EQ(indicator_count_text(1, 821, ui::Language::English), "1 RESULTS");
  EXPECT_EQ(indicator_count_text(0, 821, ui::Language::English), "0 RESULTS");
  EXPECT_EQ(indicator_count_text(1, 821, ui::Language::French), "1 R\u00c9SULTATS");
  EXPECT_EQ(indicator_count_text(1, 821, ui::Language::German), "1 TREFFER");
}

// The Custom card's title and subtitle are the same in every language.
TEST(IndicatorCounts, CustomCardReadsAlikeInEveryLanguage) {
  for (const ui::Language lang :
       {ui::Language::Arabic, ui::Language::Spanish, ui::Language::French, ui::Language::German}) {
    EXPECT_EQ(ui::tr(ui::TextKey{811}, lang), "Custom");
    EXPECT_EQ(ui::tr(ui::TextKey{818}, lang), "User scripts pinned to chart");
    EXPECT_EQ(ui::tr(ui::TextKey{5751}, lang), "Latest from your follows:");
  }
}

TEST(CompareSuggestions, FilterBySymbolOrNameWithoutTheChartsOwn) {
  EXPECT_EQ(suggestion_symbols("eth", "BTCUSDT"), (std::vector<std::string>{"ETH"}));
  EXPECT_EQ(suggestion_symbols("bit", "BTCUSDT"), (std::vector<std::string>{"BTC", "BCH", "ARB"}));
  EXPECT_EQ(suggestion_symbols("bit", "BTC"), (std::vector<std::string>{"BCH", "ARB"}));
  EXPECT_EQ(suggestion_symbols("usd", "BTC").size(), 16u);
  EXPECT_TRUE(suggestion_symbols(" eth", "BTC").empty());
  EXPECT_EQ(suggestion_symbols("", "BTC").size(), 79u);
  EXPECT_EQ(compare_modal_size(ImVec2(590, 700)).x, 574.0f);
}

class CompareModalGui : public ::testing::Test {
 protected:
  CompareModalGui() {
    w.menus.overlay_pair_window_open = true;
    w.menus.overlay_pair_window_init = true;
    w.view.symbol = "BTCUSDT";
  }
  void frame() {
    gui.run_frame([&] {
      if (w.menus.overlay_pair_window_open) compare_modal_host(w, theme, 3);
    });
  }
  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  ChartWindowState w = new_chart_window_state();
};

TEST_F(CompareModalGui, TheFieldTakesTheFocusAndTheTypedText) {
  frame();
  frame();  // the field takes the focus it was asked for
  gui.type_text("eth");
  frame();
  EXPECT_EQ(w.menus.overlay_pair_search, "eth");
}

TEST_F(CompareModalGui, ArrowKeysAndEnterPickOnceAndClose) {
  w.menus.overlay_pair_window_init = false;  // the field stays inactive: the test sets its text
  w.menus.overlay_pair_search = "o";         // several matches
  frame();
  gui.press(shell::Key::ArrowDown);
  frame();
  EXPECT_EQ(w.indicator_modal.compare_highlight, 1u);
  gui.press(shell::Key::ArrowUp);
  frame();
  gui.press(shell::Key::ArrowUp);  // already on the first: stays
  frame();
  EXPECT_EQ(w.indicator_modal.compare_highlight, 0u);
  const auto first = suggestion_symbols("o", "BTCUSDT").front();
  gui.press(shell::Key::Enter);
  frame();
  EXPECT_FALSE(w.menus.overlay_pair_window_open);
  EXPECT_TRUE(w.menus.overlay_pair_search.empty());
  ASSERT_EQ(w.view.studies.overlays.size(), 1u);
  EXPECT_EQ(w.view.studies.overlays[0].symbol, first);

  // Picking the same symbol again adds nothing; Enter with no suggestion keeps the modal open.
  w.menus.overlay_pair_window_open = true;
  w.menus.overlay_pair_search = std::string(first);
  gui.press(shell::Key::Enter);
  frame();
  EXPECT_EQ(w.view.studies.overlays.size(), 1u);
  w.menus.overlay_pair_window_open = true;
  w.menus.overlay_pair_search = "zzzz";
  frame();
  gui.press(shell::Key::Enter);
  frame();
  EXPECT_TRUE(w.menus.overlay_pair_window_open);
  gui.press(shell::Key::Escape);
  frame();
  EXPECT_FALSE(w.menus.overlay_pair_window_open);
}

// The two mode tiles share the row: each (w - 28) / 2 wide and 26 high, 4 points apart.
TEST_F(CompareModalGui, ModeTilesSplitTheRow) {
  std::vector<WidgetRect> log;
  set_widget_rect_log(&log);
  frame();
  set_widget_rect_log(nullptr);
  const float w = compare_modal_size(ImVec2(1280, 800)).x;
  std::vector<WidgetRect> tiles;
  for (const WidgetRect& r : log)
    if (r.key == "compare_mode0" || r.key == "compare_mode1") tiles.push_back(r);
  ASSERT_EQ(tiles.size(), 2u);
  for (const WidgetRect& r : tiles) {
    EXPECT_EQ(r.max.x - r.min.x, (w - 28) / 2) << r.key;
    EXPECT_EQ(r.max.y - r.min.y, 26.0f) << r.key;
  }
  EXPECT_EQ(tiles[1].min.x - tiles[0].max.x, 4.0f);
}

}  // namespace
}  // namespace korvane::chart::indicator_menu
