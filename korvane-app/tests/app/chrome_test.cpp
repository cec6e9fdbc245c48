// The menu bar in the running frame update: its items act on the App; key bindings and saved
// themes survive a restart.
#include <fstream>
#include <map>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/menus/menu_bar.h"
#include "korvane-core/market/order_book.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

using ChromeFixture = testing::MenuFixture;

// Each comparison adds 0 or 1, so the result counts tabs and a kind open twice gives 2. A test
// that expects 1 therefore also catches a duplicate.
std::size_t count_kind(const docking::DockState& dock, docking::PanelKind kind) {
  std::size_t n = 0;
  for (const auto& p : docking::all_tabs(dock)) n += p.kind == kind;
  return n;
}

TEST_F(ChromeFixture, ViewMenuAddsPanelsAndNewChartToTheActiveWorkspace) {
  App& app = make_app();
  start_gui();
  const auto& dock = app.workspaces.model.active_tab()->dock;
  // A kind open once is added once; choosing it again shows and focuses the tab where it is.
  for (const auto& [label, kind] : {std::pair{"Positions", docking::PanelKind::Positions},
                                    std::pair{"Trade Metrics", docking::PanelKind::Metrics}}) {
    choose("menu_view", label);
    ASSERT_EQ(count_kind(dock, kind), 1u) << label;
    // The dereference relies on the assertion above, which has just shown that one tab of this
    // kind is in the dock.
    const auto at = *docking::find_tab(dock, docking::panel(kind, 0));
    auto& leaf = app.workspaces.model.active_tab()->dock.surfaces[at.surface].tree.nodes[at.node];
    // Moves the leaf's selection off the tab, so that the second choice has to bring it back. With
    // three tabs and the panel at index 2, (2 + 1) % 3 selects index 0. A leaf with one tab has
    // nowhere else to go and stays at 0.
    leaf.active = leaf.tabs.size() == 1 ? 0 : (at.tab + 1) % leaf.tabs.size();
    choose("menu_view", label);
    EXPECT_EQ(count_kind(dock, kind), 1u) << label;
    EXPECT_EQ(leaf.active, at.tab) << label;
    EXPECT_EQ(dock.surfaces[at.surface].tree.focused_node, at.node) << label;
    EXPECT_EQ(dock.focused_surface, at.surface) << label;
  }

  // The map is ordered by chart id, so its last key is the largest in use and the new chart is
  // expected at that id plus one. It has to be read before the menu item runs.
  const std::uint32_t largest = app.charts.windows.rbegin()->first;
  choose("menu_view", "New Chart");
  EXPECT_TRUE(app.charts.windows.contains(largest + 1));
  // The chart must exist in two places: the map of chart windows, checked above, and the active
  // tab's layout, checked here.
  const auto tabs = docking::all_tabs(app.workspaces.model.active_tab()->dock);
  EXPECT_NE(std::find(tabs.begin(), tabs.end(), docking::chart_panel(largest + 1)), tabs.end());

  const std::uint32_t instance = app.workspaces.model.next_panel_instance;
  choose("menu_view", "Order Book");
  EXPECT_EQ(app.workspaces.model.next_panel_instance, instance + 1);
}

TEST_F(ChromeFixture, HelpThemesAndScriptsSetTheirFlags) {
  App& app = make_app();
  start_gui();
  choose("menu_help", "About Korvane Terminal");
  EXPECT_TRUE(app.chrome.about.open);
  choose("menu_help", "\xE2\x8C\xA8 Keyboard Shortcuts");
  EXPECT_TRUE(app.chrome.shortcuts.open);
  choose("menu_themes", "Paper");
  EXPECT_EQ(app.ui.theme.preset, ui::ThemePreset::Paper);
  frame();
  // Scripts is clicked directly instead of being chosen from a menu, and it works as a toggle: the
  // first click opens the window and the second closes it.
  click("Scripts");
  EXPECT_TRUE(app.chrome.scripts.open);
  click("Scripts");
  EXPECT_FALSE(app.chrome.scripts.open);
  choose("menu_file", "Save Workspace\xE2\x80\xA6");
  EXPECT_TRUE(app.workspaces.save_dialog.open);
}

// The inner block ends the first app's life. Its reference must not be used after the reset, and
// the second app has only the files on disk to start from.
TEST_F(ChromeFixture, KeyBindingsAndSavedThemesSurviveARestart) {
  {
    App& app = make_app();
    start_gui();
    // While an action is being captured, the next key press becomes its binding. The frame after
    // the press is what lets the app read it, and the status that it leaves shows that the capture
    // was handled.
    app.chrome.shortcuts.capture = windows::KeyAction::DrawingRedo;
    gui_->press(shell::Key::Z, {.ctrl = true});
    frame();
    ASSERT_TRUE(app.chrome.shortcuts.status);
    app.chrome.saved_themes.name_buffer = "Night";
    menus::save_current_theme(app.chrome.saved_themes, app.ui.theme);
    ASSERT_TRUE(save_local_state(app));
    stop_gui();
    app_.reset();
  }
  App& again = make_app();
  // A chord belongs to one action at a time. Ctrl+Z moved to Redo, so Undo comes back with no
  // chord and Redo with two.
  EXPECT_TRUE(windows::chords_for_action(again.chrome.shortcuts.bindings, windows::KeyAction::DrawingUndo).empty());
  EXPECT_EQ(windows::chords_for_action(again.chrome.shortcuts.bindings, windows::KeyAction::DrawingRedo).size(), 2u);
  ASSERT_EQ(again.chrome.saved_themes.list.size(), 1u);
  EXPECT_EQ(again.chrome.saved_themes.list[0].name, "Night");
}

TEST_F(ChromeFixture, WorkspaceMenuPutsAPresetIntoTheActiveTabUnlessLocked) {
  App& app = make_app();
  start_gui();
  choose("menu_workspace", "4 Charts##layout1");
  EXPECT_EQ(count_kind(app.workspaces.model.active_tab()->dock, docking::PanelKind::Chart), 4u);
  app.workspaces.model.active_tab()->locked = true;
  // The list is taken after the lock is set and compared as a whole, so a preset that replaced the
  // layout or a view item that added a tab would both show up.
  const auto before = docking::all_tabs(app.workspaces.model.active_tab()->dock);
  choose("menu_workspace", "Default Trading##layout0");
  choose("menu_view", "Positions");
  EXPECT_EQ(docking::all_tabs(app.workspaces.model.active_tab()->dock), before);
}

// With the chart the user works in on ETHUSDT, each preset's charts and a new chart open on it, and
// the unpinned order book, DOM and tape beside them name it too: neither the Order Book's pin
// (kept after it left the layout) nor the first live book (BTC) decides.
TEST_F(ChromeFixture, EveryPresetOpensItsChartsOnTheSymbolOfTheChartWorkedIn) {
  App& app = make_app();
  // The symbol is held in the view and in the data, and both are set. Every chart first gets
  // SOLUSDT and then the last one alone gets ETHUSDT, so copying from the wrong chart gives a
  // visible mismatch.
  for (auto& [id, chart] : app.charts.windows) chart.view.symbol = chart.data.symbol_text = "SOLUSDT";
  auto& worked_in = app.charts.windows.rbegin()->second;
  worked_in.view.symbol = worked_in.data.symbol_text = "ETHUSDT";
  app.charts.active_chart = app.workspaces.active_chart = app.charts.windows.rbegin()->first;
  for (const char* s : {"BTC", "ETHUSDT", "SOLUSDT"})
    app.market->symbols[s].order_book = feed::make_locked<market::OrderBook>();
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 0);
  linking::set_panel_pin(app.workspaces.links, book, "SOLUSDT");
  start_gui();
  for (const char* item : {"Trading Ladder##layout2", "4 Charts##layout1", "Default Trading##layout0"}) {
    choose("menu_workspace", item);
    std::size_t charts = 0;
    for (const docking::PanelId& p : docking::all_tabs(app.workspaces.model.active_tab()->dock)) {
      if (p.kind == docking::PanelKind::Chart) {
        ++charts;
        EXPECT_EQ(app.charts.windows.at(p.instance).view.symbol, "ETHUSDT") << item;
      } else if ((p.kind == docking::PanelKind::OrderBook || p.kind == docking::PanelKind::Dom ||
                  p.kind == docking::PanelKind::Tape) &&
                 p != book) {
        // The pinned book is left out of this branch because its pin to SOLUSDT still decides what
        // it follows.
        EXPECT_EQ(app.paper.followed_symbol(p), "ETHUSDT") << item;
      }
    }
    // Without this count, a preset that opened no chart would pass the symbol checks above without
    // running them.
    EXPECT_GT(charts, 0u) << item;
  }
  const std::uint32_t next = app.charts.windows.rbegin()->first + 1;
  choose("menu_view", "New Chart");
  ASSERT_TRUE(app.charts.windows.contains(next));
  EXPECT_EQ(app.charts.windows.at(next).view.symbol, "ETHUSDT");
}

TEST_F(ChromeFixture, TheTourShowsUntilSkipped) {
  // The file has to go before the app is made, so that the app starts with no record of a finished
  // tour.
  std::filesystem::remove(config_dir() / "korvane" / "onboarding.json");
  App& app = make_app();
  EXPECT_FALSE(app.chrome.onboarding.finished());
}

}  // namespace
}  // namespace korvane::app
