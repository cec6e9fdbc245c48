// The workspaces survive a restart: tabs, floating workspaces, saved layouts, link groups and
// floating window geometry go through app_state.json and come back.
#include <fmt/format.h>

#include "app_fixture.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/steps/steps.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/chart/upkeep.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/panels/requests.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-app/windows/history/history_panel.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/positions/positions_panel.h"
#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::app {
namespace {

using testing::AppFixture;

// Charts can get new ids when a workspace is restored, so docks are compared after both sides are
// renumbered from the same start. Two docks with the same layout then come out equal whatever ids
// their charts had. The dock is taken by value, so the caller's ids stay as they are.
docking::DockState normalized(docking::DockState d) {
  docking::renumber_charts(d, 1000);
  return d;
}

TEST_F(AppFixture, WorkspacesSurviveARestart) {
  App& app = make_app();
  WorkspacesState& w = app.workspaces;
  // The workspace functions reach the chart windows through this adapter over the app's own map,
  // so a tab created or saved through it works on the app's real charts.
  AppChartStates charts(app.charts.windows);
  workspaces::new_workspace_tab(w.model, charts);
  workspaces::new_workspace_tab(w.model, charts);
  w.model.tabs[1].locked = true;
  w.model.tabs[1].name = "Scalp";
  // Index 2 exists because two tabs were just added to those the app starts with.
  workspaces::float_workspace(w.model, 2);
  w.model.pop_out_requests.push_back(docking::panel(docking::PanelKind::Positions));
  // A pop-out is only a queued request until this call carries it out, so the list has to be
  // filled first.
  workspaces::apply_pop_out_requests(w.model);
  w.model.window_geometries[docking::panel(docking::PanelKind::Positions)] = {100, 80, 640, 480, false};
  workspaces::save_workspace_as_new(w.model, charts, "Mine");
  linking::set_link_group(w.links, docking::panel(docking::PanelKind::Dom, 0), 3);
  w.links.panel_manual_symbols[docking::panel(docking::PanelKind::Dom, 0)] = "ETHUSDT";
  ASSERT_TRUE(save_local_state(app));

  // The state is copied before the second start, so the comparison uses what was saved and not
  // whatever the first app holds later.
  const workspaces::WorkspaceState before = w.model;
  // The capture has to be in place before make_app, because the restore message is logged while
  // the app starts.
  auth::test::LogCapture log("korvane_app::app");
  App& again = make_app();
  EXPECT_TRUE(log.any_contains("[info] Restored 1 floating workspace(s)."));
  const workspaces::WorkspaceState& after = again.workspaces.model;
  ASSERT_EQ(after.tabs.size(), before.tabs.size());
  for (size_t i = 0; i < before.tabs.size(); ++i) {
    EXPECT_EQ(after.tabs[i].name, before.tabs[i].name);
    EXPECT_EQ(after.tabs[i].locked, before.tabs[i].locked);
    EXPECT_EQ(after.tabs[i].linked_workspace_name, before.tabs[i].linked_workspace_name);
    EXPECT_EQ(normalized(after.tabs[i].dock), normalized(before.tabs[i].dock)) << i;
  }
  EXPECT_EQ(after.active, before.active);
  ASSERT_EQ(after.floating.size(), 1u);
  EXPECT_EQ(normalized(after.floating[0].dock), normalized(before.floating[0].dock));
  ASSERT_EQ(after.saved_layouts.size(), 1u);
  EXPECT_EQ(after.saved_layouts[0].name, "Mine");
  // The geometry is looked up by panel id with at, which throws if the entry was lost and so fails
  // the test instead of comparing a default.
  EXPECT_EQ((after.window_geometries.at(docking::panel(docking::PanelKind::Positions))),
            (state::SavedWindowGeometry{100, 80, 640, 480, false}));
  EXPECT_EQ(linking::link_group_of(again.workspaces.links, docking::panel(docking::PanelKind::Dom, 0)), 3);
  EXPECT_EQ(again.workspaces.links.panel_manual_symbols.at(docking::panel(docking::PanelKind::Dom, 0)), "ETHUSDT");
}

// A symbol pinned in a market panel is raised as a request, kept with the link groups by the
// apply step, and so comes back after a restart; "Auto" in the restarted terminal removes it
// again, and the next save writes no pin.
TEST_F(AppFixture, APanelsPinnedSymbolSurvivesARestart) {
  const docking::PanelId dom = docking::panel(docking::PanelKind::Dom, 0);
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 1);
  auto apply = [&](App& app) {
    FrameContext frame(nullptr, clock_->now_mono());
    step_window_requests(app, frame);
  };
  App& app = make_app();
  app.requests.sink.push(panels::PinPanelSymbol{dom, "SOLUSDT"});
  app.requests.sink.push(panels::PinPanelSymbol{book, "ETHUSDT"});
  apply(app);
  ASSERT_TRUE(save_local_state(app));

  App& again = make_app();
  // This refers to the live map, not a copy, so the check after the second apply sees the removal
  // without fetching it again.
  const auto& pins = again.workspaces.links.panel_manual_symbols;
  EXPECT_EQ(pins, (std::unordered_map<docking::PanelId, std::string>{{dom, "SOLUSDT"}, {book, "ETHUSDT"}}));
  EXPECT_EQ(again.paper.followed_symbol(dom), "SOLUSDT");
  // An empty symbol is the "Auto" choice: it erases the panel's entry instead of storing an empty
  // text, and the other panel's pin must stay.
  again.requests.sink.push(panels::PinPanelSymbol{dom, std::nullopt});
  apply(again);
  EXPECT_EQ(pins, (std::unordered_map<docking::PanelId, std::string>{{book, "ETHUSDT"}}));
  // Building the snapshot shows what a save would write without going through the file.
  const state::SettingsSnapshot written = build_settings_snapshot(again);
  // Pins are written as a list of panel and symbol pairs, with the panel id as an object of kind
  // and instance. The map is unordered, but with one pin left the text has only one possible form.
  EXPECT_EQ(kit::to_json_text(*written.panel_settings->find("panel_manual_symbols")),
            R"([{"panel":{"OrderBook":1},"symbol":"ETHUSDT"}])");
}

// The stored per-asset-class chart preferences replace the App's map whole: a class the snapshot
// lacks goes back to its defaults, on a chart open on it too. Without the map the App's stays.
TEST_F(AppFixture, AssetClassChartPreferencesAreReplacedWhole) {
  App& app = make_app();
  ASSERT_FALSE(app.charts.windows.empty());
  chart::ChartViewState& open = app.charts.windows.begin()->second.view;
  open.symbol = "AAPL";
  // Both this and the view above are references into the app, so the checks below read what
  // apply_cloud_settings left there.
  chart::AssetClassPrefsMap& prefs = app.charts.asset_prefs;
  const chart::AssetClassChartPrefs local{true, false, kit::Color{1, 2, 3, 4}, false};
  // Two classes start with the same local values, so the snapshot, which names only Crypto, must
  // both overwrite one entry and remove the other.
  prefs[chart::AssetClass::Crypto] = local;
  prefs[chart::AssetClass::StockEtf] = local;
  open.prefs = local;
  chart::apply_asset_class_prefs(open, prefs);  // the chart's frame: it holds the stock class
  ASSERT_EQ(open.asset_class, static_cast<std::uint8_t>(chart::AssetClass::StockEtf));

  state::SettingsSnapshot snapshot;
  snapshot.panel_settings = kit::parse_json(R"({"asset_class_chart_prefs": {"Crypto": {"prepost_market": false,
      "prepost_highlight": true, "prepost_highlight_color": [9, 8, 7, 6], "continuous_session": true}}})")
                                .value();
  apply_cloud_settings(app, snapshot);
  const chart::AssetClassPrefsMap crypto_only{
      {chart::AssetClass::Crypto, chart::AssetClassChartPrefs{false, true, kit::Color{9, 8, 7, 6}, true}}};
  EXPECT_EQ(prefs, crypto_only);
  // The chart's next frame finds no entry for its class, so it takes the defaults and puts them in
  // the map as well. The map goes from one entry to two here, which is the size the later checks
  // expect.
  chart::apply_asset_class_prefs(open, prefs);
  EXPECT_EQ(open.prefs, chart::default_asset_class_prefs(chart::AssetClass::StockEtf));
  EXPECT_EQ(prefs.at(chart::AssetClass::StockEtf), chart::default_asset_class_prefs(chart::AssetClass::StockEtf));

  // This snapshot has panel settings but not the preferences key. A missing key means nothing to
  // replace, which is different from a map that lacks a class.
  state::SettingsSnapshot without;
  without.panel_settings = kit::parse_json(R"({"lang": "English"})").value();
  apply_cloud_settings(app, std::move(without));
  EXPECT_EQ(prefs.size(), 2u);
  EXPECT_EQ(prefs.at(chart::AssetClass::Crypto), crypto_only.at(chart::AssetClass::Crypto));
  // What is written is the App's map.
  const state::SettingsSnapshot written = build_settings_snapshot(app);
  const kit::JsonValue* stored = written.panel_settings->find("asset_class_chart_prefs");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->size(), 2u);
  EXPECT_NE(stored->find("StockEtf"), nullptr);
}

// A tab pinned to a saved layout writes its edits into the first layout of that name with every
// save, so they come back after a restart; the App's own list is left as it was.
TEST_F(AppFixture, APinnedTabsEditsAreSavedInItsLayout) {
  App& app = make_app();
  WorkspacesState& w = app.workspaces;
  AppChartStates charts(app.charts.windows);
  workspaces::save_workspace_as_new(w.model, charts, "Desk");
  // The preset is set to show that the written layout drops it once it carries the tab's dock,
  // while the layout in memory keeps it.
  w.model.saved_layouts[0].preset = "default_trading";
  // The second layout has the same name but a preset and no dock, so an edit written into the
  // wrong one, or into both, would show.
  state::WorkspaceLayout twin;
  twin.name = "Desk";
  twin.preset = "chart_focused";
  w.model.saved_layouts.push_back(twin);
  // The dock is copied so that the layout in memory can be compared with it after the save.
  const docking::DockState as_saved = *w.model.saved_layouts[0].dock;

  ASSERT_TRUE(add_panel_to_active_dock(app, docking::PanelKind::Positions));
  // Any chart of the active tab will do; the loop ends with the last one. Its id is needed again
  // to find the chart's state in the restored layout.
  std::optional<std::uint32_t> chart;
  for (const docking::PanelId& p : docking::all_tabs(w.model.tabs[w.model.active].dock))
    if (p.kind == docking::PanelKind::Chart) chart = p.instance;
  ASSERT_TRUE(chart);
  app.charts.windows.at(*chart).view.symbol = "SOLUSDT";
  const docking::DockState edited = w.model.tabs[w.model.active].dock;
  // The edit must be a real change of layout. Comparing the docks as they are could pass on
  // different chart ids alone.
  ASSERT_NE(normalized(edited), normalized(as_saved));
  ASSERT_TRUE(save_local_state(app));
  EXPECT_EQ(*w.model.saved_layouts[0].dock, as_saved);
  EXPECT_EQ(w.model.saved_layouts[0].preset, "default_trading");

  const std::vector<state::WorkspaceLayout> layouts = make_app().workspaces.model.saved_layouts;
  ASSERT_EQ(layouts.size(), 2u);
  ASSERT_TRUE(layouts[0].dock);
  // No renumbering here: a saved layout comes back with the chart ids it was written with, so the
  // lookup by the old chart id below works too.
  EXPECT_EQ(*layouts[0].dock, edited);
  EXPECT_FALSE(layouts[0].preset);
  EXPECT_EQ(layouts[0].charts.entries.at(state::chart_id_key(*chart)).symbol, "SOLUSDT");
  EXPECT_EQ(layouts[1].preset, "chart_focused");
  EXPECT_FALSE(layouts[1].dock);
}

// Chart windows that no workspace shows (a replaced tab's, a closed chart's) are not saved, and
// every apply ends by dropping them; a chart floating in its own window is shown.
TEST_F(AppFixture, ChartsNoWorkspaceShowsAreNotSavedAndArePruned) {
  App& app = make_app();
  WorkspacesState& w = app.workspaces;
  // The ids are collected before the pop-out, so the chart that is about to float is in the list
  // and is checked along with the docked ones.
  std::vector<std::uint32_t> shown;
  for (const docking::PanelId& p : docking::all_tabs(w.model.tabs[w.model.active].dock))
    if (p.kind == docking::PanelKind::Chart) shown.push_back(p.instance);
  ASSERT_GE(shown.size(), 1u);
  w.model.pop_out_requests.push_back(docking::chart_panel(shown.front()));
  workspaces::apply_pop_out_requests(w.model);
  ASSERT_EQ(w.model.floating_panels.size(), 1u);
  // Indexing creates window 77 without putting a chart panel in any dock, which makes it an
  // orphan. It also joins link group 2, so that pruning has a membership to clear along with the
  // window.
  app.charts.windows[77].view.symbol = "SOLUSDT";
  app.charts.windows[77].view.link_group = 2;
  linking::link_group_add_member(w.links, 2, 77);

  const state::SettingsSnapshot snapshot = build_settings_snapshot(app);
  const kit::JsonValue* charts = snapshot.panel_settings->find("charts");
  ASSERT_NE(charts, nullptr);
  EXPECT_EQ(charts->find("77"), nullptr);
  for (std::uint32_t id : shown) EXPECT_NE(charts->find(state::chart_id_key(id)), nullptr) << id;

  auth::test::LogCapture log("korvane_app::app");
  const std::size_t before = app.charts.windows.size();
  // An empty snapshot brings no settings of its own, so what changes in the chart windows here
  // comes from the pruning at the end of the apply.
  apply_cloud_settings(app, state::SettingsSnapshot{});
  EXPECT_FALSE(app.charts.windows.contains(77));
  for (std::uint32_t id : shown) EXPECT_TRUE(app.charts.windows.contains(id)) << id;
  EXPECT_TRUE(linking::link_group_members(w.links, 2).empty());
  const std::size_t after = app.charts.windows.size();
  // The counts are worked out because the number of charts at the start is not fixed here. With
  // two shown charts and window 77 the message would say 1 pruned, 3 → 2 live.
  EXPECT_TRUE(log.any_contains(
      fmt::format("[info] Pruned {} orphan chart_states entries ({} \u2192 {} live).", before - after, before, after)));
  // The second apply has nothing left to drop and must stay silent: the message is for real
  // pruning, not for each apply.
  const std::size_t lines = log.lines().size();
  apply_cloud_settings(app, state::SettingsSnapshot{});
  EXPECT_EQ(log.lines().size(), lines);
}

// A panel floating at exit floats again after the restart, in the window it had.
TEST_F(AppFixture, AFloatingPanelFloatsAgainAfterARestart) {
  App& app = make_app();
  WorkspacesState& w = app.workspaces;
  const docking::PanelId positions = docking::panel(docking::PanelKind::Positions);
  ASSERT_TRUE(add_panel_to_active_dock(app, docking::PanelKind::Positions));
  // The first four numbers are the left and top position, the width and the height. The restored
  // panel gets its position (100, 80) and its size 640 by 480 back from them.
  w.model.window_geometries[positions] = {100, 80, 640, 480, false};
  w.model.pop_out_requests.push_back(positions);
  workspaces::apply_pop_out_requests(w.model);
  ASSERT_EQ(w.model.floating_panels.size(), 1u);
  ASSERT_TRUE(save_local_state(app));

  const workspaces::WorkspaceState& after = make_app().workspaces.model;
  ASSERT_EQ(after.floating_panels.size(), 1u);
  EXPECT_EQ(after.floating_panels[0].panel, positions);
  EXPECT_EQ(after.floating_panels[0].position, (docking::Pos2{100, 80}));
  EXPECT_EQ(after.floating_panels[0].width, 640.0f);
  EXPECT_EQ(after.floating_panels[0].height, 480.0f);
  EXPECT_FALSE(workspaces::find_panel(after, positions, false));
}

// Every chart of a restored live workspace gets the stored state of its id, also where two
// charts of the record name one id (a file edited by hand): those are copied, the others moved.
TEST_F(AppFixture, EveryRestoredChartGetsItsStoredState) {
  state::LiveWorkspace record = workspaces::live_workspace_record(make_app().workspaces.model);
  ASSERT_FALSE(record.tabs.empty());
  // The copied tab names the same chart ids as the first one, which is the clash under test. The
  // third tab is renumbered from 500, so its ids are its own.
  record.tabs.push_back(record.tabs.front());
  record.tabs.back().name = "Again";
  record.tabs.push_back(record.tabs.front());
  record.tabs.back().name = "Own charts";
  docking::renumber_charts(record.tabs.back().dock, 500);
  auto chart_ids = [](const docking::DockState& dock) {
    std::vector<std::uint32_t> ids;
    for (const docking::PanelId& p : docking::all_tabs(dock))
      if (p.kind == docking::PanelKind::Chart) ids.push_back(p.instance);
    return ids;
  };
  // Each stored symbol contains its id, so a restored chart shows which stored state it was given:
  // the state of chart 500 has "SYM500USDT".
  state::ChartStateMap stored;
  for (const state::LiveTab& tab : record.tabs)
    for (std::uint32_t id : chart_ids(tab.dock))
      stored.entries[state::chart_id_key(id)].symbol = "SYM" + std::to_string(id) + "USDT";
  // Without a chart in the record the loops at the end would check nothing and the test would pass
  // for no reason.
  ASSERT_FALSE(stored.entries.empty());

  App& app = make_app();
  AppChartStates charts(app.charts.windows);
  workspaces::restore_live_workspace(app.workspaces.model, charts, record, &stored);
  ASSERT_EQ(app.workspaces.model.tabs.size(), record.tabs.size());
  for (std::size_t t = 0; t < record.tabs.size(); ++t) {
    // Restored charts may have new ids, so old and new are paired by their place in the dock. This
    // relies on all_tabs listing equal layouts in the same order.
    const auto old_ids = chart_ids(record.tabs[t].dock);
    const auto new_ids = chart_ids(app.workspaces.model.tabs[t].dock);
    ASSERT_EQ(new_ids.size(), old_ids.size());
    for (std::size_t i = 0; i < old_ids.size(); ++i)
      EXPECT_EQ(app.charts.windows.at(new_ids[i]).view.symbol, "SYM" + std::to_string(old_ids[i]) + "USDT")
          << "tab " << t << ", chart " << old_ids[i];
  }
}

// An order book's settings come back with it, and a stored default seeds a new order book.
TEST_F(AppFixture, OrderBookSettingsSurviveARestart) {
  App& app = make_app();
  ASSERT_TRUE(add_panel_to_active_dock(app, docking::PanelKind::OrderBook));
  // The panel's instance number is chosen when it is added, so its id is read back from the dock.
  // The same id must find the settings after the restart.
  docking::PanelId book = docking::PanelId::none();
  for (const docking::PanelId& p : docking::all_tabs(app.workspaces.model.active_tab()->dock))
    if (p.kind == docking::PanelKind::OrderBook) book = p;
  ASSERT_FALSE(book.is_none());
  app.ui.window_states.get<windows::OrderBookPanelState>(book).settings.stored.levels = 37;
  // The stored default differs from the open book's own value, so the test can tell them apart:
  // the existing book must return with 37 and only a new one may start with 12.
  windows::PersistedOrderBookSettings book_default = windows::OrderBookPanelSettings::orderbook_panel_defaults();
  book_default.levels = 12;
  app.workspaces.window_defaults[docking::PanelKind::OrderBook] = windows::orderbook_settings_to_value(book_default);
  ASSERT_TRUE(save_local_state(app));

  App& again = make_app();
  const auto* st = again.ui.window_states.find<windows::OrderBookPanelState>(book);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->settings.stored.levels, 37);
  // The dock is read anew on each call, so calling this before and after the add gives two lists,
  // and the new panel is the one the first list lacks.
  const auto order_books = [&] {
    std::vector<docking::PanelId> out;
    for (const docking::PanelId& p : docking::all_tabs(again.workspaces.model.active_tab()->dock))
      if (p.kind == docking::PanelKind::OrderBook) out.push_back(p);
    return out;
  };
  const std::vector<docking::PanelId> before = order_books();
  ASSERT_TRUE(add_panel_to_active_dock(again, docking::PanelKind::OrderBook));
  for (const docking::PanelId& p : order_books())
    if (std::ranges::find(before, p) == before.end()) {
      EXPECT_EQ(again.ui.window_states.get<windows::OrderBookPanelState>(p).settings.stored.levels, 12u);
    }
  EXPECT_EQ(order_books().size(), before.size() + 1);
}

// Each DOM and tape panel's own settings come back.
TEST_F(AppFixture, DomAndTapeSettingsSurviveARestart) {
  App& app = make_app();
  const docking::PanelId dom = docking::panel(docking::PanelKind::Dom, 0);
  const docking::PanelId tape = docking::panel(docking::PanelKind::Tape, 0);
  // State of a panel that no workspace uses can be dropped, so the DOM panel must be in use for
  // its settings to be worth saving.
  ASSERT_TRUE(workspaces::panel_in_use(app.workspaces.model, dom));
  auto& d = app.ui.window_states.get<windows::DomPanelState>(dom);
  d.stored.tick_size = 0.25;
  d.stored.custom_tick_sizes = {0.5, 2};
  d.stored.sell_cell_override = state::Rgba8{255, 0, 0, 128};
  // This lies outside the stored part, unlike the fields set above it. It is given a value other
  // than 0 so that its return to 0 after the restart proves it was not saved.
  d.scroll_offset = 7;
  app.ui.window_states.get<windows::TapePanelState>(tape).settings.stored.max_rows = 500;
  ASSERT_TRUE(save_local_state(app));

  App& again = make_app();
  const auto* d2 = again.ui.window_states.find<windows::DomPanelState>(dom);
  ASSERT_NE(d2, nullptr);
  EXPECT_DOUBLE_EQ(d2->stored.tick_size, 0.25);
  // Exact comparison works because 0.5 and 2 have exact binary forms. Values such as 0.1 would
  // make it depend on how the numbers are written and read.
  EXPECT_EQ(d2->stored.custom_tick_sizes, (std::vector<double>{0.5, 2}));
  EXPECT_EQ(d2->stored.sell_cell_override, (state::Rgba8{255, 0, 0, 128}));
  EXPECT_EQ(d2->scroll_offset, 0);  // not stored
  const auto* t2 = again.ui.window_states.find<windows::TapePanelState>(tape);
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t2->settings.stored.max_rows, 500u);
}

}  // namespace
}  // namespace korvane::app

namespace korvane::app {
namespace {

// The Positions and History periods come back after a restart, and a History panel opened later
// starts from the stored one.
TEST_F(AppFixture, PeriodFiltersSurviveARestart) {
  App& app = make_app();
  ASSERT_TRUE(add_panel_to_active_dock(app, docking::PanelKind::Positions));
  app.ui.window_states.get<windows::PositionsPanelState>(docking::panel(docking::PanelKind::Positions, 0)).period = {
      ui::HistoryPeriod::Kind::Custom, 1'000, 2'000};
  // No History panel is open, so the period is set in the workspace's filters, whereas the
  // Positions period is set on its panel. Both ways of keeping a period are covered.
  app.workspaces.period_filters.history = state::FilterDateRange{state::FilterDateRange::Kind::Weekly};
  ASSERT_TRUE(save_local_state(app));

  App& again = make_app();
  const auto* positions =
      again.ui.window_states.find<windows::PositionsPanelState>(docking::panel(docking::PanelKind::Positions, 0));
  ASSERT_NE(positions, nullptr);
  EXPECT_EQ(positions->period, (ui::HistoryPeriod{ui::HistoryPeriod::Kind::Custom, 1'000, 2'000}));
  // The panel is opened only after the restart, so it has no saved state of its own and its weekly
  // period must come from the stored filter.
  ASSERT_TRUE(add_panel_to_active_dock(again, docking::PanelKind::History));
  EXPECT_EQ(again.ui.window_states.get<windows::HistoryPanelState>(docking::panel(docking::PanelKind::History, 0))
                .period.kind,
            ui::HistoryPeriod::Kind::Weekly);
}

}  // namespace
}  // namespace korvane::app
