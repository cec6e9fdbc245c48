/*
 * Clicks through the menu bar headless and checks which request each entry raises. Bar holds the
 * state that the bar reads through its context, and its body() draws one frame and merges the
 * returned requests into a running total. The driver clicks entries by label at the place where
 * the last frame drew them, so a frame has to be drawn before a click and again after a context
 * change that alters the menu. Other tests cover entries that appear or are greyed depending on
 * the context, and the translated titles.
 */
#include <unistd.h>

#include "korvane-app/tests/menus/menu_driver.h"
#include "korvane-app/ui/language.h"

namespace korvane::menus::test {
namespace {

// The context points at members of the same object and body() captures this, so a Bar has to stay
// where it was built and outlive the functions it hands out.
struct Bar {
  ui::ThemeColors theme = ui::default_theme();
  SavedThemesState saved;
  bool profiler = false;
  std::vector<std::string> layouts = {"Trading", "Analysis", "Scalping"};
  MenuBarContext ctx;
  MenuRequests all;  // every request of every frame since the last reset
  MenuDriver driver;

  Bar() {
    ctx.theme = &theme;
    ctx.saved_themes = &saved;
    ctx.frame_profiler = &profiler;
    ctx.layout_items = layouts;
  }
  std::function<void()> body() {
    return [this] {
      // Requests belong to a single frame while one driver click draws three, so they are gathered
      // here; otherwise a later frame's empty result would hide the click.
      MenuRequests r = draw_menu_bar(ctx);
      all.open_save_workspace |= r.open_save_workspace;
      all.save_all_workspaces |= r.save_all_workspaces;
      all.screenshot |= r.screenshot;
      all.toggle_notification_channels |= r.toggle_notification_channels;
      all.new_chart |= r.new_chart;
      // Panels are appended without removing duplicates, so two clicks on one entry stay visible
      // as two requests.
      all.add_panels.insert(all.add_panels.end(), r.add_panels.begin(), r.add_panels.end());
      // Holds an index instead of a flag, so a frame without a choice must not overwrite the
      // earlier one; a newer choice does.
      if (r.apply_layout_item) all.apply_layout_item = r.apply_layout_item;
      all.open_manage_workspaces |= r.open_manage_workspaces;
      all.toggle_scripts |= r.toggle_scripts;
      all.open_about |= r.open_about;
      all.open_shortcuts |= r.open_shortcuts;
      all.export_trades_csv |= r.export_trades_csv;
      all.export_candles_csv |= r.export_candles_csv;
      all.export_report_pdf |= r.export_report_pdf;
    };
  }
  void frame() { driver.frame(body()); }
  // Opens the menu `id` and clicks `label` in it.
  void choose(const std::string& menu_id, const std::string& label) {
    // The driver can only click what the last frame recorded, so the menu title has to be drawn
    // first.
    frame();
    driver.click(menu_id, body());
    // A failed assertion returns from choose() only; the calling test goes on to its own checks.
    ASSERT_TRUE(driver.has(label)) << label << " not in " << menu_id;
    driver.click(label, body());
  }
};

TEST(MenuBar, EachItemRaisesItsRequest) {
  struct Case {
    std::string menu, label;
    std::function<bool(const MenuRequests&)> check;
  };
  // Labels must match the drawn ones exactly, including the ## suffix that ImGui hides. For
  // "Analysis##layout1" the expected index is 1, its place in Bar's layouts after "Trading" at 0.
  const std::vector<Case> cases = {
      {"menu_file", "Save Workspace\xE2\x80\xA6", [](auto& r) { return r.open_save_workspace; }},
      {"menu_file", "Screenshot (Ctrl+Shift+S)", [](auto& r) { return r.screenshot; }},
      {"menu_file", "Notification Channels\xE2\x80\xA6", [](auto& r) { return r.toggle_notification_channels; }},
      {"menu_view", "New Chart", [](auto& r) { return r.new_chart; }},
      {"menu_view", "Time & Sales", [](auto& r) { return r.add_panels == std::vector<std::uint32_t>{3}; }},
      {"menu_view", "Positions", [](auto& r) { return r.add_panels == std::vector<std::uint32_t>{6}; }},
      {"menu_workspace", "Analysis##layout1", [](auto& r) { return r.apply_layout_item == std::size_t{1}; }},
      {"menu_help", "About Korvane Terminal", [](auto& r) { return r.open_about; }},
      {"menu_help", "\xE2\x8C\xA8 Keyboard Shortcuts", [](auto& r) { return r.open_shortcuts; }},
  };
  for (const auto& c : cases) {
    // A fresh Bar for each entry keeps one case's requests and open menu out of the next.
    Bar bar;
    bar.choose(c.menu, c.label);
    EXPECT_TRUE(c.check(bar.all)) << c.label;
  }
}

TEST(MenuBar, ExportSubmenuNamesTheFocusedChart) {
  const std::pair<std::string, std::function<bool(const MenuRequests&)>> cases[] = {
      {"Trades to CSV", [](auto& r) { return r.export_trades_csv && !r.export_candles_csv; }},
      {"Current Candles to CSV (EUR/USD)##export_candles", [](auto& r) { return r.export_candles_csv; }},
      {"Trading Report (PDF)", [](auto& r) { return r.export_report_pdf; }},
  };
  for (const auto& [label, check] : cases) {
    Bar bar;
    // The symbol becomes part of the candles entry's label, so it is set before the menu is drawn.
    bar.ctx.focused_chart_symbol = "EUR/USD";
    bar.frame();
    bar.driver.click("menu_file", bar.body());
    ASSERT_TRUE(bar.driver.has("Export"));
    // A submenu opens on hover, so the pointer only rests on "Export" without a click; the frames
    // that follow give the submenu time to open and be recorded.
    bar.driver.gui.mouse_move(bar.driver.seen.at("Export").centre());
    for (int i = 0; i < 3; ++i) bar.frame();
    ASSERT_TRUE(bar.driver.has(label)) << label;
    bar.driver.click(label, bar.body());
    EXPECT_TRUE(check(bar.all)) << label;
  }
}

TEST(MenuBar, ScriptsButtonTogglesEachClick) {
  Bar bar;
  bar.frame();
  // Scripts is a button on the bar itself, so no menu has to be opened first.
  bar.driver.click("Scripts", bar.body());
  EXPECT_TRUE(bar.all.toggle_scripts);
}

TEST(MenuBar, SaveAllOnlyWithSeveralTabsAndManageOnlyWithSavedWorkspaces) {
  Bar bar;
  bar.frame();
  bar.driver.click("menu_file", bar.body());
  EXPECT_FALSE(bar.driver.has("Save All Workspaces"));
  // The menu is still open from the click above; changing the context is enough for the next frame
  // to show the extra entry.
  bar.ctx.workspace_tab_count = 2;
  bar.frame();
  EXPECT_TRUE(bar.driver.has("Save All Workspaces"));

  Bar ws;
  ws.choose("menu_workspace", "Trading##layout0");
  ws.frame();
  // Choosing a layout closed the drop-down, so it is opened again before looking for the manage
  // entry.
  ws.driver.click("menu_workspace", ws.body());
  EXPECT_FALSE(ws.driver.has("Manage Workspaces\xE2\x80\xA6"));
  ws.ctx.has_saved_workspaces = true;
  ws.frame();
  ws.frame();  // the drop-down grows to its new entry
  ASSERT_TRUE(ws.driver.has("Manage Workspaces\xE2\x80\xA6"));
  ws.driver.click("Manage Workspaces\xE2\x80\xA6", ws.body());
  EXPECT_TRUE(ws.all.open_manage_workspaces);
}

TEST(MenuBar, LockedWorkspaceGreysPanelsButKeepsTheProfiler) {
  Bar bar;
  bar.ctx.active_tab_locked = true;
  // The greyed entry is still drawn, so choose() finds and clicks it, yet no request comes out.
  bar.choose("menu_view", "Positions");
  EXPECT_TRUE(bar.all.add_panels.empty());
  EXPECT_FALSE(bar.all.new_chart);
  bar.frame();
  bar.driver.click("menu_view", bar.body());
  ASSERT_TRUE(bar.driver.has("Frame profiler"));
  bar.driver.click("Frame profiler", bar.body());
  // The profiler check box writes straight through the context's pointer instead of raising a
  // request.
  EXPECT_TRUE(bar.profiler);
  // The check box leaves the menu open.
  EXPECT_TRUE(bar.driver.has("Positions"));
}

TEST(MenuBar, PositionsTwiceAddsTwoTabs) {
  Bar bar;
  bar.choose("menu_view", "Positions");
  bar.choose("menu_view", "Positions");
  EXPECT_EQ(bar.all.add_panels, (std::vector<std::uint32_t>{6, 6}));
}

TEST(MenuBar, TitlesFollowTheLanguageButScriptsStaysEnglish) {
  EXPECT_EQ(ui::tr_text("File", ui::Language::German), "Datei");
  // This title is looked up by its numeric key instead of by its English text.
  EXPECT_EQ(ui::tr(ui::TextKey{53}, ui::Language::German), "Ansicht");
  EXPECT_EQ(ui::tr_text("Workspace", ui::Language::German), "Arbeitsbereich");
  EXPECT_EQ(ui::tr_text("Themes", ui::Language::German), "Designs");
  EXPECT_EQ(ui::tr_text("Help", ui::Language::German), "Hilfe");
  Bar bar;
  bar.ctx.lang = ui::Language::German;
  bar.frame();
  EXPECT_TRUE(bar.driver.has("Scripts"));
  // Menus are recorded under an id that does not follow the language, so the driver finds them
  // whatever title is shown.
  EXPECT_TRUE(bar.driver.has("menu_file"));
}

}  // namespace
}  // namespace korvane::menus::test
