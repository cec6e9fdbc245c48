// Chart templates end to end on the chart side: saved from one chart through the dialog, put on
// another through a menu choice, renamed and deleted through the manager while the list changes
// under the requests.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/chart_templates.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/template_modals.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "testing/gui/headless_gui.h"

namespace korvane::chart::settings {
namespace {

state::ChartIndicator indicator(std::uint32_t id, std::optional<std::uint32_t> pane) {
  state::ChartIndicator i;
  i.id = id;
  i.in_pane = pane.has_value();
  i.pane_id = pane;
  return i;
}

drawing::Shape hline(float price) {
  drawing::HorizontalLine h;
  h.price = price;
  h.id = kit::Uuid::v4();
  return drawing::Shape{h};
}

state::IndicatorTemplate named(std::string name) {
  state::IndicatorTemplate t;
  t.id = kit::Uuid::v4();
  t.name = std::move(name);
  return t;
}

class TemplatesGui : public ::testing::Test {
 protected:
  TemplatesGui() { install_study_item_probe(); }

  void frame(const std::function<void()>& body) {
    gui.run_frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
    });
  }
  void click(const std::string& key, const std::function<void()>& body) {
    install_study_item_probe();
    frame(body);
    frame(body);  // placed as it will stay
    const StudyItemProbe* probe = find_study_item_probe();
    ASSERT_TRUE(probe->items.contains(key)) << key;
    const StudyItemRect r = probe->items.at(key);
    const ImVec2 at(r.centre_x(), r.centre_y());
    gui.mouse_move(at);
    frame(body);
    gui.mouse_button(0, true);
    frame(body);
    gui.mouse_button(0, false);
    frame(body);
    gui.mouse_move(ImVec2(-100, -100));
  }
  void type(std::string_view text, const std::function<void()>& body) {
    for (int i = 0; i < 2; ++i) frame(body);  // the field takes the keyboard focus
    gui.type_text(text);
    frame(body);
  }
  void key(ImGuiKey k, const std::function<void()>& body) {
    gui.key(k, true);
    frame(body);
    gui.key(k, false);
    frame(body);
  }
  std::function<void()> save_body(ChartWindowState& c) {
    return [&] {
      const auto refs = template_refs(store);
      if (c.menus.template_save_open) save_template_modal(c, theme, refs, 1);
    };
  }
  std::function<void()> manage_body(ChartWindowState& c) {
    return [&] {
      const auto refs = template_refs(store);
      if (c.menus.template_manager_open) manage_templates_modal(c, theme, refs);
    };
  }

  korvane::testing::HeadlessGui gui{ImVec2(1280, 800)};
  ui::ThemeColors theme = ui::default_theme();
  ChartTemplateStore store;
  ChartWindowState a = new_chart_window_state();
  ChartWindowState b = new_chart_window_state();
};

// The template windows open over their own chart: a chart on the left half of the screen keeps
// them off the panels to its right (the order book beside it).
TEST(TemplateWindows, OpenOverTheirChart) {
  const ImVec2 screen(1920, 1080), size(332, 300);
  const ImVec2 at = template_window_origin(ImVec2(0, 40), ImVec2(900, 1000), size, screen);
  EXPECT_GE(at.x, 0);
  EXPECT_LE(at.x + size.x, 900);
  EXPECT_GE(at.y, 40);
  EXPECT_LE(at.y + size.y, 1000);
  EXPECT_FLOAT_EQ(at.x, (900 - 332) / 2.0f);
  // A chart smaller than the window: centred on it, but never off the screen.
  const ImVec2 small = template_window_origin(ImVec2(1800, 900), ImVec2(1920, 1080), size, screen);
  EXPECT_LE(small.x + size.x, screen.x);
  EXPECT_LE(small.y + size.y, screen.y);
}

TEST_F(TemplatesGui, SaveOnOneChartApplyOnAnother) {
  a.view.layout.indicators = {indicator(1, 3), indicator(2, std::nullopt), indicator(4, 7), indicator(5, 9)};
  a.view.layout.indicator_panes = {{3, 90.0f}, {7, 140.0f}};
  a.view.timeframe = market::Timeframe(market::TimeframeKind::H4);
  a.tpo_enabled = true;
  a.tpo_settings.period_minutes = 15;
  a.heatmap_settings.price_rows = 200;
  a.drawings.shapes = {hline(101.0f)};
  a.menus.template_save_open = true;
  type("  Swing  ", save_body(a));
  key(ImGuiKey_Enter, save_body(a));
  EXPECT_FALSE(a.menus.template_save_open);
  EXPECT_TRUE(a.menus.template_save_requested);
  take_template_requests(a, store, theme);
  ASSERT_EQ(store.list.size(), 1u);
  const state::IndicatorTemplate& t = store.list[0];
  EXPECT_EQ(t.name, "Swing");
  EXPECT_EQ(t.indicators.entries.size(), 4u);
  EXPECT_EQ(t.drawings.size(), 1u);
  EXPECT_EQ(store.revision, 1u);  // the backend mirror looks at the list again
  EXPECT_EQ(a.view.layout.active_template_name, "Swing");
  EXPECT_TRUE(a.menus.template_name_input.empty());

  // Chart B takes it from a menu, by its list position of that frame.
  theme.preset = ui::ThemePreset::Onyx;
  b.view.layout.next_pane_id = 5;
  b.view.layout.next_indicator_id = 20;
  b.view.studies.tpo_profiles = std::make_shared<const std::vector<chart_types::TpoSession>>();
  b.menus.pending_template_index = 0;
  resolve_template_menu_choice(b, store);
  EXPECT_FALSE(b.menus.pending_template_index);
  take_template_requests(b, store, theme);
  EXPECT_EQ(b.view.timeframe, market::Timeframe(market::TimeframeKind::H4));
  EXPECT_TRUE(b.tpo_enabled);
  EXPECT_EQ(b.tpo_settings.period_minutes, 15u);
  EXPECT_EQ(b.heatmap_settings.price_rows, 200u);
  EXPECT_EQ(b.view.studies.tpo_profiles, nullptr);
  EXPECT_EQ(b.drawings.shapes.size(), 1u);
  EXPECT_EQ(theme.preset, ui::ThemePreset::Custom);
  EXPECT_EQ(b.view.layout.active_template_name, "Swing");
  // Panes 3, 7 and 9 become 5, 6 and 7; pane 9 had no height in the template.
  const auto& panes = b.view.layout.indicator_panes;
  ASSERT_EQ(panes.size(), 3u);
  EXPECT_EQ(panes[0].id, 5u);
  EXPECT_EQ(panes[0].height, 90.0f);
  EXPECT_EQ(panes[1].id, 6u);
  EXPECT_EQ(panes[1].height, 140.0f);
  EXPECT_EQ(panes[2].height, 118.0f);
  const auto& inds = b.view.layout.indicators;
  ASSERT_EQ(inds.size(), 4u);
  EXPECT_EQ(inds[0].id, 20u);
  EXPECT_EQ(inds[0].pane_id, 5u);
  EXPECT_EQ(inds[1].pane_id, std::nullopt);
  EXPECT_EQ(inds[2].pane_id, 6u);
  EXPECT_EQ(b.view.layout.next_indicator_id, 24u);

  // A menu position past the end of the list is dropped.
  b.menus.pending_template_index = 3;
  resolve_template_menu_choice(b, store);
  EXPECT_FALSE(b.menus.template_apply_request);
}

TEST_F(TemplatesGui, RenameAndDeleteHitTheirTemplateWhenTheListChangesUnderThem) {
  store.list = {named("Swing"), named("Scalp"), named("Range")};
  const kit::Uuid swing = store.list[0].id, scalp = store.list[1].id;
  a.menus.template_manager_open = true;
  click("button:Rename Swing", manage_body(a));
  EXPECT_EQ(a.menus.template_rename_row, swing);
  EXPECT_EQ(a.menus.template_rename_input, "Swing");
  a.menus.template_rename_input.clear();
  type("Swing 2 ", manage_body(a));
  key(ImGuiKey_Enter, manage_body(a));
  EXPECT_FALSE(a.menus.template_rename_row);
  click("button:Delete Scalp", manage_body(a));

  // A backend event reorders the list before the chart's next frame.
  std::reverse(store.list.begin(), store.list.end());
  store.list.insert(store.list.begin(), named("Fresh"));
  take_template_requests(a, store, theme);
  std::vector<std::string> names;
  for (const auto& t : store.list) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Fresh", "Range", "Swing 2"}));
  EXPECT_EQ(store.list[2].id, swing);
  EXPECT_EQ(store.revision, 2u);  // the rename and the delete

  // A request for a template that is gone does nothing.
  a.menus.template_delete_request = scalp;
  take_template_requests(a, store, theme);
  EXPECT_EQ(store.list.size(), 3u);
  EXPECT_EQ(store.revision, 2u);
}

// In Arabic both dialogs lay their rows out from the right: Save at the right end with Cancel
// to its left; a template's name at the right with Delete outermost at the left, Rename beside
// it. In English the rows run from the left, the two icon buttons at the right end.
TEST_F(TemplatesGui, ArabicRowsRunFromTheRight) {
  store.list = {named("Swing")};
  for (const ui::Language lang : {ui::Language::English, ui::Language::Arabic}) {
    SCOPED_TRACE(static_cast<int>(lang));
    const bool rtl = lang == ui::Language::Arabic;
    ui::store_current_language(gui.ctx(), lang);
    a.menus.template_save_open = a.menus.template_manager_open = true;
    const auto refs = template_refs(store);
    auto body = [&] {
      save_template_window(a, theme, refs, 1, ImVec2(0, 0), ImVec2(640, 800));
      manage_templates_window(a, theme, refs, 1, ImVec2(640, 0), ImVec2(1280, 800));
    };
    install_study_item_probe();
    for (int i = 0; i < 3; ++i) frame(body);
    const auto& items = find_study_item_probe()->items;
    const std::string save_key = "button:" + std::string(ui::tr(ui::TextKey{104}, lang));
    const std::string cancel_key = "button:" + std::string(ui::tr(ui::TextKey{105}, lang));
    ASSERT_TRUE(items.contains(save_key) && items.contains(cancel_key));
    const StudyItemRect save = items.at(save_key), cancel = items.at(cancel_key);
    const ImGuiWindow* dialog = ImGui::FindWindowByName("##save_template1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(save.min_y, cancel.min_y);
    if (rtl) {
      EXPECT_NEAR(save.max_x, dialog->WorkRect.Max.x, 1.0f);
      EXPECT_LT(cancel.max_x, save.min_x);
    } else {
      EXPECT_NEAR(save.min_x, dialog->WorkRect.Min.x, 1.0f);
      EXPECT_GT(cancel.min_x, save.max_x);
    }
    ASSERT_TRUE(items.contains("button:Delete Swing") && items.contains("button:Rename Swing"));
    const StudyItemRect del = items.at("button:Delete Swing"), ren = items.at("button:Rename Swing");
    const ImGuiWindow* manager = ImGui::FindWindowByName("##manage_templates1");
    ASSERT_NE(manager, nullptr);
    // The name's glyphs: after the buttons in Arabic, before them in English.
    float name_left = 1e9f, name_right = 0;
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (g.code == 'S' && g.pos.x > manager->Pos.x) name_left = std::min(name_left, g.pos.x);
    for (const korvane::testing::DrawnGlyph& g : korvane::testing::drawn_glyphs())
      if (g.code == 'g' && g.pos.x > manager->Pos.x) name_right = std::max(name_right, g.pos.x);
    if (rtl) {
      EXPECT_NEAR(del.min_x, manager->WorkRect.Min.x, 1.0f);
      EXPECT_GT(ren.min_x, del.max_x);
      EXPECT_GT(name_left, ren.max_x);
      EXPECT_GT(name_right, manager->WorkRect.Max.x - 20.0f);
    } else {
      EXPECT_NEAR(del.max_x, manager->WorkRect.Max.x, 1.0f);
      EXPECT_LT(ren.max_x, del.min_x);
      EXPECT_LT(name_left, manager->WorkRect.Min.x + 5.0f);
    }
  }
}

TEST_F(TemplatesGui, EscapeEndsRenamingAndKeepsATypedName) {
  store.list = {named("Swing")};
  a.menus.template_manager_open = true;
  click("button:Rename Swing", manage_body(a));
  a.menus.template_rename_input.clear();
  key(ImGuiKey_Escape, manage_body(a));  // empty: nothing to rename
  EXPECT_FALSE(a.menus.template_rename_row);
  EXPECT_FALSE(a.menus.template_rename_request);
  click("button:Rename Swing", manage_body(a));
  type("X", manage_body(a));
  key(ImGuiKey_Escape, manage_body(a));
  ASSERT_TRUE(a.menus.template_rename_request);
  EXPECT_EQ(a.menus.template_rename_request->second, "X");  // the opened field starts all selected
  click("button:Close templates", manage_body(a));
  EXPECT_FALSE(a.menus.template_manager_open);
}

TEST_F(TemplatesGui, OverwriteKeepsWhatThisBuildCannotReadAndBlankNamesSaveNothing) {
  state::IndicatorTemplate old = named("Swing");
  old.indicators.set_aside.push_back({kit::JsonValue("FutureIndicator"), "unknown variant"});
  store.list = {old, named("Other")};
  a.view.layout.indicators = {indicator(1, std::nullopt)};
  a.menus.template_save_open = true;
  a.menus.template_name_input = "typed";
  click("button:\u21BB Swing", save_body(a));
  EXPECT_FALSE(a.menus.template_save_open);
  take_template_requests(a, store, theme);
  ASSERT_EQ(store.list.size(), 2u);
  EXPECT_EQ(store.list[0].id, old.id);  // replaced in its place
  EXPECT_EQ(store.list[0].name, "Swing");
  EXPECT_EQ(store.list[0].indicators.entries.size(), 1u);
  EXPECT_EQ(store.list[0].indicators.set_aside.size(), 1u);

  // Only spaces: Save stays off and Enter does nothing; Cancel empties the field.
  a.menus.template_save_open = true;
  a.menus.template_name_input = "   ";
  key(ImGuiKey_Enter, save_body(a));
  click("button:" + std::string(ui::tr(ui::TextKey{104}, ui::Language::English)), save_body(a));
  EXPECT_FALSE(a.menus.template_save_requested);
  click("button:" + std::string(ui::tr(ui::TextKey{105}, ui::Language::English)), save_body(a));
  EXPECT_FALSE(a.menus.template_save_open);
  EXPECT_TRUE(a.menus.template_name_input.empty());
}

}  // namespace
}  // namespace korvane::chart::settings
