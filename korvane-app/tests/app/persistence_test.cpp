// Restore at construction, the save every 5 seconds, the save at exit, and the age rule.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <imgui_internal.h>

#include "app_fixture.h"
#include "korvane-app/app/hotkeys.h"
#include "korvane-app/app/panel_settings.h"
#include "korvane-app/app/persistence.h"
#include "korvane-app/app/state_read_ahead.h"
#include "korvane-app/app/status_strip.h"
#include "korvane-app/app/window_requests.h"
#include "korvane-app/app/workspaces.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/docking/dock_ops.h"
#include "korvane-app/state/app_state_file.h"
#include "korvane-app/state/app_state_writer.h"
#include "korvane-app/tests/auth/auth_fixture.h"
#include "korvane-app/tests/state/sample_state.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-app/windows/chart/chart_services.h"
#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/windows/quick_trade/quick_trade_panel.h"
#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-app/windows/tape/tape_record.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::app {
namespace {

using testing::AppFixture;
using namespace std::chrono_literals;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

kit::JsonValue panel_with_stamp(std::int64_t stamp, std::string_view lang) {
  kit::JsonValue v = kit::JsonValue::object();
  v.set("saved_at_ms", kit::JsonValue::from_i64(stamp));
  v.set("lang", kit::JsonValue(lang));
  return v;
}

TEST_F(AppFixture, EmptyStateKeepsDefaults) {
  App& app = make_app();
  EXPECT_EQ(app.ui.language, ui::Language::English);
  EXPECT_FALSE(app.settings.applied_saved_at_ms.has_value());
  EXPECT_FALSE(std::filesystem::exists(data_folder() / "app_state.json"));
}

TEST_F(AppFixture, FullStateIsRestoredAndWrittenBackWhole) {
  // A state file with a theme, panel settings and sections this build keeps as they are.
  ui::ThemeColors theme = ui::default_theme();
  theme.preset = ui::ThemePreset::Custom;
  theme.bg1 = theme.custom_colors.bg1 = kit::rgba(10, 20, 30);
  state::SettingsSnapshot stored;
  stored.theme = ui::persisted_theme_to_value(ui::persisted_theme_from_theme(theme));
  kit::JsonValue panel = panel_with_stamp(1'700'000'123'000, "German");
  kit::JsonValue charts = kit::JsonValue::object();
  charts.set("1", kit::JsonValue::object());
  charts.set("+01", kit::JsonValue::object());  // the same chart
  charts.set("-3", kit::JsonValue::object());   // not a chart id
  panel.set("charts", std::move(charts));
  panel.set("future_key", kit::JsonValue("kept"));
  stored.panel_settings = panel;
  kit::JsonValue keybinds = kit::JsonValue::object();
  keybinds.set("bindings", kit::JsonValue::array());
  stored.keybinds = keybinds;
  stored.screener = kit::JsonValue("opaque");
  ASSERT_TRUE(state::save_app_state(data_folder() / "app_state.json", stored));

  App& app = make_app();
  EXPECT_EQ(app.ui.language, ui::Language::German);
  EXPECT_EQ(app.ui.theme.bg1, kit::rgba(10, 20, 30));
  EXPECT_EQ(app.settings.applied_saved_at_ms, std::optional<std::int64_t>(1'700'000'123'000));

  // The next save keeps what this build does not interpret and stamps the file anew.
  app.ui.language = ui::Language::French;
  ASSERT_TRUE(save_local_state(app));
  auto again = state::load_app_state(data_folder() / "app_state.json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->keybinds, stored.keybinds);
  EXPECT_EQ(again->screener, stored.screener);
  ASSERT_TRUE(again->panel_settings);
  EXPECT_EQ(*again->panel_settings->find("future_key"), kit::JsonValue("kept"));
  EXPECT_EQ(again->panel_settings->find("lang")->as_string(), "French");
  EXPECT_EQ(snapshot_stamp(*again), std::optional<std::int64_t>(clock_->now_unix_ms()));
}

TEST_F(AppFixture, NewerOrDamagedStateIsNotApplied) {
  for (std::string_view text : {std::string_view(R"({"schema_version": 2, "panel_settings": {"lang": "German"}})"),
                                std::string_view("{not json")}) {
    write_file(data_folder() / "app_state.json", text);
    App& app = make_app();
    EXPECT_EQ(app.ui.language, ui::Language::English) << text;
    app_.reset();
  }
}

// The start-up reads the state file while the window is made: the App takes that read only
// when it is its own file, and a damaged file read ahead is set aside as a direct read does.
TEST_F(AppFixture, StateReadAheadIsTakenOnlyForTheAppsOwnFile) {
  const auto own = data_folder() / "app_state.json";
  const auto other = data_folder().parent_path() / "other" / "app_state.json";
  state::SettingsSnapshot german, french;
  german.panel_settings = panel_with_stamp(1'700'000'000'000, "German");
  state::KeptList<state::WorkspaceLayout> layouts;
  layouts.entries.push_back({"Scalping", "default_trading", std::nullopt, {}});
  german.workspaces = state::workspace_layouts_to_value(layouts);
  french.panel_settings = panel_with_stamp(1'700'000'000'000, "French");
  ASSERT_TRUE(state::save_app_state(own, german));
  ASSERT_TRUE(state::save_app_state(other, french));

  {
    auto ahead = StateReadAhead::start(own);
    AppDeps deps = offline_deps();
    deps.state_read_ahead = ahead;
    app_ = std::make_unique<App>(std::move(deps));
    EXPECT_EQ(app_->ui.language, ui::Language::German);
    ASSERT_EQ(app_->workspaces.model.saved_layouts.size(), 1u);
    EXPECT_EQ(app_->workspaces.model.saved_layouts[0].name, "Scalping");
    EXPECT_FALSE(ahead->take()) << "the App took the read";
    app_.reset();
  }
  {
    auto ahead = StateReadAhead::start(other);
    AppDeps deps = offline_deps();
    deps.state_read_ahead = ahead;
    app_ = std::make_unique<App>(std::move(deps));
    EXPECT_EQ(app_->ui.language, ui::Language::German) << "another folder's file is never applied";
    auto left = ahead->take();
    ASSERT_TRUE(left && left->snapshot.panel_settings);
    EXPECT_EQ(left->snapshot.panel_settings->find("lang")->as_string(), "French");
    app_.reset();
  }
  {
    write_file(own, "{not json");
    AppDeps deps = offline_deps();
    deps.state_read_ahead = StateReadAhead::start(own);
    app_ = std::make_unique<App>(std::move(deps));
    EXPECT_EQ(app_->ui.language, ui::Language::English);
    bool set_aside = false;
    for (const auto& e : std::filesystem::directory_iterator(data_folder()))
      set_aside |= e.path().filename().string().starts_with("app_state.json.unreadable-");
    EXPECT_TRUE(set_aside);
  }
}

// The read ahead also fingerprints the charts' drawings: restored, each chart's fingerprint is
// the one its drawings give, so no edit is pending and a real edit is still seen; so are the
// charts of a saved layout opened later.
TEST_F(AppFixture, ChartsRestoredFromTheReadAheadKeepTheirDrawingsFingerprint) {
  const auto own = data_folder() / "app_state.json";
  ASSERT_TRUE(state::save_app_state(own, state::testing::full_snapshot(5, 1, 4, 2)));
  AppDeps deps = offline_deps();
  deps.state_read_ahead = StateReadAhead::start(own);
  app_ = std::make_unique<App>(std::move(deps));
  ASSERT_GE(app_->charts.windows.size(), 5u);
  chart::ChartWindowState* drawn = nullptr;
  for (auto& [id, w] : app_->charts.windows) {
    if (!w.drawings.shapes.empty()) drawn = &w;
    EXPECT_EQ(w.drawings_hash, state::drawings_content_hash(w.drawings.shapes)) << id;
    const double stamp = w.drawings_edited_at_ms;
    w.drawings_changed = true;  // a lock or hide: the drawings are what they were
    EXPECT_FALSE(chart::stamp_drawings_edit(w, 9'000'000'000'000)) << id;
    EXPECT_EQ(w.drawings_edited_at_ms, stamp) << id;
  }
  ASSERT_NE(drawn, nullptr);
  drawn->drawings.shapes.pop_back();
  drawn->drawings_changed = true;
  EXPECT_TRUE(chart::stamp_drawings_edit(*drawn, 9'000'000'000'000));
  EXPECT_EQ(drawn->drawings_edited_at_ms, 9'000'000'000'000.0);

  // A saved layout's charts are fingerprinted when the layout is opened: no edit is pending in
  // them either.
  auto& model = app_->workspaces.model;
  ASSERT_GE(model.saved_layouts.size(), 2u);
  for (std::size_t layout = 0; layout < model.saved_layouts.size(); ++layout) {
    AppChartStates charts(app_->charts.windows, terminal_symbol(*app_));
    workspaces::apply_saved_layout(model, charts, layout);
    for (auto& [id, w] : app_->charts.windows) {
      EXPECT_EQ(w.drawings_hash, state::drawings_content_hash(w.drawings.shapes)) << layout << " " << id;
      w.drawings_changed = true;
      EXPECT_FALSE(chart::stamp_drawings_edit(w, 9'000'000'000'001)) << layout << " " << id;
    }
  }
}

TEST_F(AppFixture, AgeRuleKeepsTheNewerLocalLayout) {
  App& app = make_app();
  state::SettingsSnapshot newer;
  newer.panel_settings = panel_with_stamp(2000, "Spanish");
  apply_cloud_settings(app, newer);
  EXPECT_EQ(app.settings.applied_saved_at_ms, std::optional<std::int64_t>(2000));

  // An older snapshot: settings outside the layout still apply, the stamp stays.
  state::SettingsSnapshot older;
  older.panel_settings = panel_with_stamp(1000, "Arabic");
  older.panel_settings->set("live_workspace", kit::JsonValue("old layout"));
  apply_cloud_settings(app, older);
  EXPECT_EQ(app.ui.language, ui::Language::Arabic);
  EXPECT_EQ(app.settings.applied_saved_at_ms, std::optional<std::int64_t>(2000));
  EXPECT_EQ(app.settings.kept.panel_settings->find("live_workspace"), nullptr);

  // An equal stamp is not stale.
  state::SettingsSnapshot same;
  same.panel_settings = panel_with_stamp(2000, "French");
  same.panel_settings->set("live_workspace", kit::JsonValue("new layout"));
  apply_cloud_settings(app, same);
  EXPECT_EQ(*app.settings.kept.panel_settings->find("live_workspace"), kit::JsonValue("new layout"));

  // A language that is no language is kept as stored; the language stays.
  state::SettingsSnapshot bad;
  bad.panel_settings = panel_with_stamp(3000, "Klingon");
  apply_cloud_settings(app, bad);
  EXPECT_EQ(app.ui.language, ui::Language::French);
  EXPECT_EQ(app.settings.kept.panel_settings->find("lang")->as_string(), "Klingon");

  // panel_settings that is no record at all: nothing of it applies, the stamp stays.
  state::SettingsSnapshot broken;
  broken.panel_settings = kit::JsonValue("not a record");
  apply_cloud_settings(app, broken);
  EXPECT_EQ(app.settings.applied_saved_at_ms, std::optional<std::int64_t>(3000));
}

// Each section says at info what it applied; the ones with a reader of their own say at warn
// why they did not read, the others say nothing.
TEST_F(AppFixture, SectionsLogWhatTheyApplied) {
  struct Case {
    std::string_view section, json, line;  // an empty line: nothing of this section is said
  };
  const std::string watchlist = kit::to_json_text(windows::watchlist_settings_to_value({}));
  const Case cases[] = {
      {"filters", R"({"history": "Weekly"})", "[info] Applied cloud filters."},
      {"filters", R"({"history": "Fortnightly"})", ""},
      {"workspaces", R"([{"name": "A"}, ["B"]])", "[info] Applied 2 saved workspace layouts from cloud."},
      {"workspaces", R"({"name": "A"})", "[warning] apply_cloud_settings: workspaces parse: "},
      {"screener", R"({"universe": "CryptoTop50", "conditions": [], "sort_desc": true})",
       "[info] Applied cloud screener state."},
      {"screener", R"({"universe": "Nasdaq", "conditions": [], "sort_desc": true})", ""},
      {"news", R"(["BTC", true])", "[info] Applied cloud news state."},
      {"news", R"(["BTC"])", ""},
      {"window_geometries", R"({"Dom": [1, 2, 300, 400], "Tape": [0, 0, 10, 10, true]})",
       "[info] Applied 2 cloud window geometries."},
      {"window_geometries", R"({"Chart": [1, 2, 3, 4], "Dom": [1, 2, 300, 400]})",
       "[warning] apply_cloud_settings: window_geometries parse: unknown panel variant: Chart"},
      {"keybinds", R"({"bindings": [[{"key_label": "K", "mods": "CTRL"}, "FutureAction"]]})",
       "[warning] apply_cloud_settings: keybinds parse: unknown variant `FutureAction`"},
      {"keybinds", R"({"bindings": []})", "[info] Applied cloud keybinds."},
      {"keybinds", "7", "[warning] apply_cloud_settings: keybinds parse: "},
      {"watchlist", watchlist, "[info] Applied cloud watchlist settings."},
      {"watchlist", "[]", ""},
      {"default_qty", R"({"orderbook": 0.5, "dom": 2})", "[info] Applied cloud default_qty."},
      {"default_qty", "{}", "[info] Applied cloud default_qty."},
      {"default_qty", "[1]", ""},
  };
  App& app = make_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + std::string(c.json));
    state::SettingsSnapshot snapshot;
    const auto at = std::find(state::kSnapshotSections.begin(), state::kSnapshotSections.end(), c.section);
    ASSERT_NE(at, state::kSnapshotSections.end());
    state::snapshot_section(snapshot, static_cast<std::size_t>(at - state::kSnapshotSections.begin())) =
        kit::parse_json(c.json).value();
    auth::test::LogCapture log("korvane_app::app");
    apply_cloud_settings(app, std::move(snapshot));
    std::vector<std::string> said;
    for (const std::string& l : log.lines())
      if (l.find("Applied") != std::string::npos || l.find("apply_cloud_settings") != std::string::npos)
        said.push_back(l);
    if (c.line.empty()) {
      EXPECT_TRUE(said.empty()) << said.front();
    } else {
      // An entry set aside is said first; what the rest applied may follow.
      ASSERT_FALSE(said.empty()) << ::testing::PrintToString(log.lines());
      EXPECT_NE(said[0].find(c.line), std::string::npos) << said[0];
      if (c.line.find("[warning]") == std::string_view::npos) EXPECT_EQ(said.size(), 1u) << said.back();
    }
  }
}

// The default quantities: the order book's goes to its kind's default and to the open order
// book's quantity, the DOM's to its kind's default; each only when given, and the panel settings'
// own records have the last word. Every snapshot writes both.
TEST_F(AppFixture, DefaultQuantitiesAreAppliedAndWrittenBack) {
  struct Case {
    std::string_view section;
    std::optional<double> dom_record;  // the quantity of the panel settings' "dom", when they carry one
    double orderbook, dom;             // what the App then holds and writes
  };
  const Case cases[] = {
      {R"({"orderbook": 0.5, "dom": 2})", std::nullopt, 0.5, 2},
      {R"({"orderbook": null, "dom": 2})", std::nullopt, 0.25, 2},
      {R"({"orderbook": 0.5})", std::nullopt, 0.5, 0.01},
      {"{}", std::nullopt, 0.25, 0.01},
      {"[0.5]", std::nullopt, 0.25, 0.01},
      {R"({"orderbook": 0.5, "dom": 2})", 7, 0.5, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.dom_record.value_or(0)));
    App& app = make_app();
    windows::PersistedOrderBookSettings book = windows::OrderBookPanelSettings::orderbook_panel_defaults();
    book.default_qty = 0.25;
    book.levels = 9;
    app.workspaces.window_defaults[docking::PanelKind::OrderBook] = windows::orderbook_settings_to_value(book);
    ASSERT_TRUE(add_panel_to_active_dock(app, docking::PanelKind::OrderBook));
    docking::PanelId panel = docking::PanelId::none();
    for (const docking::PanelId& p : docking::all_tabs(app.workspaces.model.active_tab()->dock))
      if (p.kind == docking::PanelKind::OrderBook) panel = p;
    windows::OrderBookPanelState& open = app.ui.window_states.get<windows::OrderBookPanelState>(panel);
    open.settings.stored.default_qty = book.default_qty;

    state::SettingsSnapshot snapshot;
    snapshot.default_qty = kit::parse_json(c.section).value();
    if (c.dom_record) {
      snapshot.panel_settings = panel_with_stamp(1000, "English");
      windows::PersistedDomState dom = windows::DomPanelState::dom_defaults();
      dom.default_qty = *c.dom_record;
      snapshot.panel_settings->set("dom", windows::dom_settings_to_value(dom));
    }
    apply_cloud_settings(app, std::move(snapshot));
    EXPECT_EQ(orderbook_default_qty(app), c.orderbook);
    EXPECT_EQ(app.ui.chart_services->default_order_quantity(), c.orderbook) << "the chart menu's orders trade it";
    EXPECT_EQ(open.settings.stored.default_qty, c.orderbook);
    if (c.orderbook != book.default_qty) EXPECT_EQ(open.strip.quantity, c.orderbook) << "the strip orders with it";

    const state::SettingsSnapshot written = build_settings_snapshot(app);
    ASSERT_TRUE(written.default_qty);
    EXPECT_EQ(kit::to_json_text(*written.default_qty),
              kit::to_json_text(state::default_qty_to_value(c.orderbook, c.dom)));
    // The same numbers as the two kinds' stored records; the rest of the order book's stays.
    auto stored_book =
        windows::orderbook_settings_from_value(*written.panel_settings->find("orderbook"), kit::JsonSource::Tree);
    ASSERT_TRUE(stored_book);
    EXPECT_EQ(stored_book->default_qty, c.orderbook);
    EXPECT_EQ(stored_book->levels, 9u);
    // A DOM quantity alone is written in "default_qty" only: as a record it would fix the tick.
    const kit::JsonValue* dom = written.panel_settings->find("dom");
    ASSERT_EQ(dom != nullptr, c.dom_record.has_value());
    if (dom) EXPECT_EQ(windows::dom_settings_from_value(*dom, kit::JsonSource::Tree).value().default_qty, c.dom);
    app_.reset();
  }
}

// The "Default qty" the user sets in an order book's settings is the quantity the chart menu's
// orders, a Quick Trade panel opened after it and the market hotkeys trade, and what the state
// file keeps as the order book's default quantity: the same after a restart.
TEST_F(AppFixture, AnOrderBooksQuantityReachesTheChartMenuQuickTradeAndTheHotkeysThroughARestart) {
  using docking::PanelKind;
  auto shown = [&](PanelKind kind) {
    docking::PanelId found = docking::PanelId::none();
    for (const docking::PanelId& p : docking::all_tabs(app_->workspaces.model.active_tab()->dock))
      if (p.kind == kind) found = p;
    return found;
  };
  // What the three places trade, once the order book's quantity was set.
  auto trades = [&](App& app, const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(orderbook_default_qty(app), 0.37);
    EXPECT_EQ(app.ui.chart_services->default_order_quantity(), 0.37) << "the chart menu's Buy Limit";
    const docking::PanelId quick = shown(PanelKind::QuickTrade);
    const auto* qt = app.ui.window_states.find<windows::QuickTradeState>(quick);
    ASSERT_NE(qt, nullptr);
    EXPECT_EQ(qt->quantity_text, "0.37");
    ASSERT_FALSE(app.charts.windows.empty());
    app.charts.active_chart = app.workspaces.active_chart = app.charts.windows.begin()->first;
    const std::string symbol = app.charts.windows.begin()->second.view.symbol;
    app.paper.account.last_prices[symbol] = 50'000;
    const std::size_t before = app.paper.account.orders.size();
    run_hotkey_action(app, windows::KeyAction::BuyMarket, clock_->now_mono());
    run_frame();
    ASSERT_EQ(app.paper.account.orders.size(), before + 1);
    EXPECT_EQ(app.paper.account.orders.back().quantity, 0.37);
  };

  std::ofstream(data_folder() / "onboarding.json") << R"({"seen": true, "current": "Done"})";  // no tour
  App& app = make_app();
  ASSERT_TRUE(add_panel_to_active_dock(app, PanelKind::OrderBook));
  const docking::PanelId book = shown(PanelKind::OrderBook);
  start_gui();
  run_frame();
  auto& panel = app.ui.window_states.get<windows::OrderBookPanelState>(book);
  panel.settings.settings_open = true;
  panel.settings.settings_tab = 3;  // Trading
  run_frame();
  run_frame();
  // "Default qty" is the Trading tab's first row: its field typed into as a user does
  // (a ctrl-click makes the drag field a text field).
  ImGuiWindow* row = nullptr;
  for (ImGuiWindow* w : gui_->ctx()->Windows) {
    const std::string_view name = w->Name;
    if (w->Active && name.find("_card") != std::string_view::npos && name.find("/row_") != std::string_view::npos &&
        (row == nullptr || w->Pos.y < row->Pos.y))
      row = w;
  }
  ASSERT_NE(row, nullptr);
  gui_->mouse_move(ImVec2(row->Pos.x + row->Size.x - 50, row->Pos.y + row->Size.y * 0.5f));
  run_frame();
  gui_->modifiers({.ctrl = true});
  gui_->mouse_button(0, true);
  run_frame();
  gui_->mouse_button(0, false);
  run_frame();
  gui_->modifiers({});
  gui_->press(shell::Key::A, {.ctrl = true});
  run_frame();
  gui_->type_text("0.37");
  run_frame();
  gui_->press(shell::Key::Enter);
  run_frame();
  run_frame();
  ASSERT_EQ(panel.settings.stored.default_qty, 0.37) << "the order book's own quantity";
  panel.settings.settings_open = false;
  ASSERT_TRUE(add_panel_to_active_dock(app, PanelKind::QuickTrade));
  run_frame();
  trades(app, "as set");

  exit_handler(app);
  auto stored = state::load_app_state(data_folder() / "app_state.json");
  ASSERT_TRUE(stored && stored->default_qty);
  EXPECT_EQ(stored->default_qty->find("orderbook")->as_f64(), 0.37);
  stop_gui();
  app_.reset();

  App& again = make_app();
  start_gui();
  run_frame();
  run_frame();
  trades(again, "after a restart");
}

// An order book a preset brings back starts from the kind's quantity, as one the View menu adds
// does, and keeps it through a restart: one quantity on the screen with the chart menu's.
TEST_F(AppFixture, APresetsOrderBookStartsFromTheDefaultQuantityThroughARestart) {
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 0);
  // The panel's own quantity (its QTY field takes it when drawn).
  auto quantity_of = [&](App& app) -> std::optional<double> {
    const auto* st = app.ui.window_states.find<windows::OrderBookPanelState>(book);
    if (!st) return std::nullopt;
    return st->settings.stored.default_qty;
  };
  std::ofstream(data_folder() / "onboarding.json") << R"({"seen": true, "current": "Done"})";  // no tour
  App& app = make_app();
  start_gui();
  run_frame();
  set_orderbook_default_qty(app, 0.37);
  AppChartStates charts(app.charts.windows, terminal_symbol(app));
  workspaces::apply_preset_layout(app.workspaces.model, charts, workspaces::LayoutPreset::ChartFocused);
  run_frame();
  ASSERT_FALSE(workspaces::panel_in_use(app.workspaces.model, book));
  EXPECT_FALSE(quantity_of(app)) << "the order book left with its panel";
  workspaces::apply_preset_layout(app.workspaces.model, charts, workspaces::LayoutPreset::DefaultTrading);
  run_frame();
  run_frame();
  EXPECT_EQ(quantity_of(app), 0.37);
  EXPECT_EQ(app.ui.chart_services->default_order_quantity(), 0.37);
  exit_handler(app);
  stop_gui();
  app_.reset();

  App& again = make_app();
  start_gui();
  run_frame();
  EXPECT_EQ(quantity_of(again), 0.37) << "after a restart";
}

docking::PanelId added_panel(App& app, docking::PanelKind kind) {
  std::vector<docking::PanelId> before = docking::all_tabs(app.workspaces.model.active_tab()->dock);
  if (!add_panel_to_active_dock(app, kind)) return docking::PanelId::none();
  for (const docking::PanelId& p : docking::all_tabs(app.workspaces.model.active_tab()->dock))
    if (p.kind == kind && std::ranges::find(before, p) == before.end()) return p;
  return docking::PanelId::none();
}

// Shared records in a snapshot: the tape's 77 rows, the DOM's 9 rows and 0.5 tick, the order
// book's 7 levels.
kit::JsonValue shared_panel_records() {
  kit::JsonValue panel = panel_with_stamp(1000, "English");
  windows::PersistedTapeSettings tape = windows::TapeSettings::tape_defaults();
  tape.max_rows = 77;
  panel.set("tape", windows::tape_settings_to_value(tape));
  windows::PersistedDomState dom = windows::DomPanelState::dom_defaults();
  dom.rows_per_side = 9;
  dom.tick_size = 0.5;
  panel.set("dom", windows::dom_settings_to_value(dom));
  windows::PersistedOrderBookSettings book = windows::OrderBookPanelSettings::orderbook_panel_defaults();
  book.levels = 7;
  panel.set("orderbook", windows::orderbook_settings_to_value(book));
  return panel;
}

// After a snapshot the panels hold exactly its entries: an open panel it does not list starts
// again from the shared settings (the DOM's tick as the shared state chose it), whatever it held.
TEST_F(AppFixture, PerPanelSettingsHoldExactlyTheSnapshotsEntries) {
  App& app = make_app();
  state::SettingsSnapshot shared;
  shared.panel_settings = shared_panel_records();
  apply_cloud_settings(app, std::move(shared));

  auto& states = app.ui.window_states;
  for (std::uint32_t id : {1u, 2u}) {
    states.get<windows::TapePanelState>(docking::panel(docking::PanelKind::Tape, id)).settings.stored.max_rows = 5;
    auto& dom = states.get<windows::DomPanelState>(docking::panel(docking::PanelKind::Dom, id));
    dom.stored.rows_per_side = 5;
    dom.tick_chosen = false;
    states.get<windows::OrderBookPanelState>(docking::panel(docking::PanelKind::OrderBook, id)).settings.stored.levels =
        5;
  }
  state::SettingsSnapshot snapshot;
  snapshot.panel_settings = panel_with_stamp(2000, "English");
  windows::PersistedTapeSettings tape = windows::TapeSettings::tape_defaults();
  tape.max_rows = 11;
  windows::PersistedDomState dom = windows::DomPanelState::dom_defaults();
  dom.rows_per_side = 11;
  windows::PersistedOrderBookSettings book = windows::OrderBookPanelSettings::orderbook_panel_defaults();
  book.levels = 11;
  auto entries = [](kit::JsonValue settings) {
    return kit::parse_json(R"([{"id": 1, "settings": )" + kit::to_json_text(settings) + "}]").value();
  };
  snapshot.panel_settings->set("tape_by_id", entries(windows::tape_settings_to_value(tape)));
  snapshot.panel_settings->set("dom_by_id", entries(windows::dom_settings_to_value(dom)));
  snapshot.panel_settings->set("orderbook_by_id", entries(windows::orderbook_settings_to_value(book)));
  apply_cloud_settings(app, std::move(snapshot));

  auto tape_rows = [&](std::uint32_t id) {
    return states.find<windows::TapePanelState>(docking::panel(docking::PanelKind::Tape, id))->settings.stored.max_rows;
  };
  auto dom_of = [&](std::uint32_t id) {
    return *states.find<windows::DomPanelState>(docking::panel(docking::PanelKind::Dom, id));
  };
  auto book_levels = [&](std::uint32_t id) {
    return states.find<windows::OrderBookPanelState>(docking::panel(docking::PanelKind::OrderBook, id))
        ->settings.stored.levels;
  };
  EXPECT_EQ(tape_rows(1), 11u);
  EXPECT_EQ(dom_of(1).stored.rows_per_side, 11u);
  EXPECT_EQ(book_levels(1), 11u);
  EXPECT_EQ(tape_rows(2), 77u);
  EXPECT_EQ(dom_of(2).stored.rows_per_side, 9u);
  EXPECT_EQ(dom_of(2).stored.tick_size, 0.5);
  EXPECT_TRUE(dom_of(2).tick_chosen);
  EXPECT_EQ(book_levels(2), 7u);

  // Without any list every panel goes back to the shared settings; what is written is that.
  state::SettingsSnapshot none;
  none.panel_settings = panel_with_stamp(3000, "English");
  apply_cloud_settings(app, std::move(none));
  EXPECT_EQ(tape_rows(1), 77u);
  EXPECT_EQ(dom_of(1).stored.rows_per_side, 9u);
  EXPECT_EQ(book_levels(1), 7u);
  const state::SettingsSnapshot written = build_settings_snapshot(app);
  const kit::JsonValue* by_id = written.panel_settings->find("tape_by_id");
  ASSERT_NE(by_id, nullptr);
  ASSERT_EQ(by_id->size(), 2u);
  EXPECT_EQ(windows::tape_settings_from_value(*by_id->items()[0].find("settings"), kit::JsonSource::Tree)->max_rows,
            77u);
}

// Panel settings without "tape", "dom" or "orderbook" leave the shared ones as they are: new
// panels start from them and the next save writes them.
TEST_F(AppFixture, AbsentSharedRecordsKeepTheSharedSettings) {
  App& app = make_app();
  state::SettingsSnapshot shared;
  shared.panel_settings = shared_panel_records();
  apply_cloud_settings(app, std::move(shared));
  state::SettingsSnapshot later;
  later.panel_settings = panel_with_stamp(2000, "English");
  apply_cloud_settings(app, std::move(later));

  const state::SettingsSnapshot written = build_settings_snapshot(app);
  const kit::JsonValue* tape = written.panel_settings->find("tape");
  const kit::JsonValue* dom = written.panel_settings->find("dom");
  const kit::JsonValue* book = written.panel_settings->find("orderbook");
  ASSERT_TRUE(tape && dom && book);
  EXPECT_EQ(windows::tape_settings_from_value(*tape, kit::JsonSource::Tree)->max_rows, 77u);
  EXPECT_EQ(windows::dom_settings_from_value(*dom, kit::JsonSource::Tree)->rows_per_side, 9u);
  EXPECT_EQ(windows::orderbook_settings_from_value(*book, kit::JsonSource::Tree)->levels, 7u);

  const docking::PanelId new_tape = added_panel(app, docking::PanelKind::Tape);
  const docking::PanelId new_dom = added_panel(app, docking::PanelKind::Dom);
  const auto* tape_state = app.ui.window_states.find<windows::TapePanelState>(new_tape);
  const auto* dom_state = app.ui.window_states.find<windows::DomPanelState>(new_dom);
  ASSERT_TRUE(tape_state && dom_state);
  EXPECT_EQ(tape_state->settings.stored.max_rows, 77u);
  EXPECT_EQ(dom_state->stored.rows_per_side, 9u);
  EXPECT_EQ(dom_state->stored.tick_size, 0.5);
  EXPECT_TRUE(dom_state->tick_chosen) << "the stored record chose it";
}

// A new DOM panel orders with the shared default quantity; a quantity alone leaves its ladder on
// the instrument's price step.
TEST_F(AppFixture, NewDomPanelsTakeTheSharedDefaultQuantity) {
  App& app = make_app();
  state::SettingsSnapshot snapshot;
  snapshot.default_qty = kit::parse_json(R"({"dom": 2})").value();
  apply_cloud_settings(app, std::move(snapshot));
  EXPECT_EQ(dom_default_qty(app), 2);
  const docking::PanelId panel = added_panel(app, docking::PanelKind::Dom);
  const auto* st = app.ui.window_states.find<windows::DomPanelState>(panel);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->stored.default_qty, 2);
  EXPECT_FALSE(st->tick_chosen);
  EXPECT_EQ(st->stored.rows_per_side, windows::DomPanelState::dom_defaults().rows_per_side);
}

TEST_F(AppFixture, PanelsTheSnapshotDoesNotListKeepTheirLinkGroup) {
  App& app = make_app();
  const docking::PanelId dom = docking::panel(docking::PanelKind::Dom, 1);
  const docking::PanelId book = docking::panel(docking::PanelKind::OrderBook, 0);
  linking::set_link_group(app.workspaces.links, dom, 2);
  linking::set_link_group(app.workspaces.links, book, 4);
  state::SettingsSnapshot snapshot;
  snapshot.panel_settings = panel_with_stamp(1000, "English");
  snapshot.panel_settings->set("panel_link_groups",
                               kit::parse_json(R"([{"panel": {"OrderBook": 0}, "group": 3}])").value());
  apply_cloud_settings(app, std::move(snapshot));
  EXPECT_EQ(linking::link_group_of(app.workspaces.links, dom), std::optional<linking::LinkGroup>(2));
  EXPECT_EQ(linking::link_group_of(app.workspaces.links, book), std::optional<linking::LinkGroup>(3));
}

// Panel settings that do not read are set aside whole under the local data folder, named by
// the time; nothing of them applies.
TEST_F(AppFixture, UnreadablePanelSettingsAreQuarantined) {
  App& app = make_app();
  clock_->set_wall(kit::Clock::Wall(std::chrono::milliseconds(1'700'000'123'456)));
  state::SettingsSnapshot snapshot;
  snapshot.panel_settings = kit::parse_json(R"(["German", {"a": 1.5}])").value();
  auth::test::LogCapture log("korvane_app::app");
  apply_cloud_settings(app, std::move(snapshot));
  EXPECT_FALSE(app.settings.applied_saved_at_ms);
  const auto file = root_ / "data" / "Korvane" / "workspaces" / "broken-1700000123456.json";
  EXPECT_EQ(read_file(file), R"(["German",{"a":1.5}])");
  EXPECT_TRUE(log.any_contains("[warning] apply_cloud_settings: panel_settings parse failed ("));
  EXPECT_TRUE(log.any_contains("); quarantined raw payload to " + file.string()));
}

TEST_F(AppFixture, StateIsWrittenEveryFiveSecondsOfFullFrames) {
  App& app = make_app();
  start_gui();
  const auto file = data_folder() / "app_state.json";
  std::vector<std::int64_t> stamps;
  // 100 ms frames for 16 s: the first frame starts the timer, then a write at 5, 10, 15 s.
  for (int i = 0; i < 160; ++i) {
    run_frame(100ms);
    if (app.settings.writer) app.settings.writer->wait_idle();  // writes land on the blocking pool
    if (std::filesystem::exists(file)) {
      auto s = state::load_app_state(file);
      ASSERT_TRUE(s);
      auto stamp = snapshot_stamp(*s);
      if (stamps.empty() || stamps.back() != *stamp) stamps.push_back(*stamp);
    }
  }
  ASSERT_EQ(stamps.size(), 3u);
  EXPECT_EQ(stamps[1] - stamps[0], 5000);
  EXPECT_EQ(stamps[2] - stamps[1], 5000);
}

TEST_F(AppFixture, BackgroundSavesFollowTheKeptSnapshot) {
  App& app = make_app();
  const auto file = data_folder() / "app_state.json";
  auto screener_on_disk = [&] {
    app.settings.writer->wait_idle();
    auto s = state::load_app_state(file);
    return s && s->screener ? s->screener->as_string() : std::string();
  };
  state::SettingsSnapshot first;
  first.screener = kit::JsonValue("first");
  apply_cloud_settings(app, first);
  save_local_state_later(app);
  ASSERT_TRUE(app.settings.writer);
  EXPECT_EQ(screener_on_disk(), "first");

  // A newly applied snapshot replaces the copy the background saves read.
  state::SettingsSnapshot second;
  second.screener = kit::JsonValue("second");
  apply_cloud_settings(app, second);
  app.ui.language = ui::Language::German;
  save_local_state_later(app);
  EXPECT_EQ(screener_on_disk(), "second");
  EXPECT_EQ(state::load_app_state(file)->panel_settings->find("lang")->as_string(), "German");

  // The exit save is written at once and is not overtaken by the periodic one.
  app.ui.language = ui::Language::French;
  save_local_state_later(app);
  app.ui.language = ui::Language::Spanish;
  exit_handler(app);
  app.settings.writer->wait_idle();
  EXPECT_EQ(state::load_app_state(file)->panel_settings->find("lang")->as_string(), "Spanish");
}

// The pool builds the snapshot later while the GUI thread goes on changing the App: the job
// must hold the App as it was when it was taken, down to the byte.
TEST_F(AppFixture, SaveJobHoldsTheAppAsItWasWhenTaken) {
  App& app = make_app();
  app.ui.language = ui::Language::German;
  state::WorkspaceLayout first;
  first.name = "First";
  first.preset = "default_trading";
  app.workspaces.model.saved_layouts.push_back(first);
  const std::string expected = state::write_settings_snapshot(build_settings_snapshot(app));
  auto job = settings_save_job(app);

  app.ui.language = ui::Language::French;
  app.workspaces.model.saved_layouts.front().name = "Renamed";
  app.workspaces.model.window_geometries[docking::panel(docking::PanelKind::Positions)] = {1, 2, 300, 200, false};
  app.chrome.shortcuts.bindings = {};
  EXPECT_EQ(state::write_state_document(job()), expected);
  EXPECT_NE(state::write_settings_snapshot(build_settings_snapshot(app)), expected);
}

TEST_F(AppFixture, ExitSnapshotIsTheSavedSnapshot) {
  // Charts with drawings and indicators, saved layouts with charts of their own, and the
  // sections this build keeps as they are.
  App& app = make_app();
  apply_cloud_settings(app, state::testing::full_snapshot(5, 3, 20, 2));
  ASSERT_GE(app.charts.windows.size(), 5u);
  const std::string saved = state::write_settings_snapshot(build_settings_snapshot(app));
  EXPECT_EQ(state::write_state_document(take_state_document(app)), saved);
}

// After a periodic save the exit writes anew only the charts that changed since; the file is
// the same bytes as a snapshot built whole.
TEST_F(AppFixture, ExitAfterAPeriodicSaveWritesOnlyTheChangedCharts) {
  App& app = make_app();
  apply_cloud_settings(app, state::testing::full_snapshot(4, 2, 10, 2));
  ASSERT_GE(app.charts.windows.size(), 4u);
  (void)settings_save_job(app)();
  const state::ChartTexts before = app.settings.chart_texts->get().charts;
  ASSERT_EQ(before.size(), app.charts.windows.size());

  auto changed = app.charts.windows.begin();
  changed->second.view.auto_scroll = !changed->second.view.auto_scroll;
  const std::string changed_key = state::chart_id_key(changed->first);
  const std::string expected = state::write_settings_snapshot(build_settings_snapshot(app));
  exit_handler(app);

  EXPECT_EQ(read_file(data_folder() / "app_state.json"), expected);
  const state::ChartTexts after = app.settings.chart_texts->get().charts;
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [key, text] : after) {
    if (key == changed_key)
      EXPECT_NE(text, before.at(key));
    else
      EXPECT_EQ(text, before.at(key)) << key;  // the very text of the periodic save
  }
}

// The App keeps of the stored charts and layouts only those that did not read; every save, the
// periodic one and the exit's, still writes those back as they were stored, beside the App's own.
// Applied directly or taken from the start's read-ahead (which drops the trees already read),
// the stored parts that did not read are written back by every kind of save.
TEST_F(AppFixture, UnreadableChartsAndLayoutsAreWrittenBackBySaves) {
  state::testing::SampleRecords r = state::testing::sample_records(3, 1, 4, 3);
  const kit::JsonValue bad_chart("stored as it was");
  const kit::JsonValue bad_layout = kit::JsonValue::array();
  r.bundle.charts.set_aside["7x"] = {bad_chart, "invalid chart id"};
  r.layouts.set_aside.push_back({bad_layout, "not a layout"});
  const state::SettingsSnapshot stored = state::testing::snapshot_from(r);
  const auto file = data_folder() / "app_state.json";
  std::vector<std::string> wholes;
  for (const bool read_ahead : {false, true}) {
    SCOPED_TRACE(read_ahead ? "read ahead" : "applied");
    if (read_ahead) {
      ASSERT_TRUE(state::save_app_state(file, stored));
      AppDeps deps = offline_deps();
      deps.state_read_ahead = StateReadAhead::start(file);
      app_ = std::make_unique<App>(std::move(deps));
    } else {
      std::filesystem::remove(file);
      apply_cloud_settings(make_app(), stored);
    }
    App& app = *app_;
    ASSERT_GE(app.charts.windows.size(), 3u);
    ASSERT_EQ(app.workspaces.saved_layouts_set_aside.size(), 1u);

    const std::string whole = state::write_settings_snapshot(build_settings_snapshot(app));
    const std::string periodic = state::write_state_document(settings_save_job(app)());
    exit_handler(app);
    const std::string at_exit = read_file(file);
    for (const std::string* text : {&whole, &periodic, &at_exit}) {
      auto read = state::read_settings_snapshot(*text);
      ASSERT_TRUE(read);
      const kit::JsonValue* charts = read->panel_settings->find("charts");
      ASSERT_NE(charts, nullptr);
      ASSERT_NE(charts->find("7x"), nullptr);
      EXPECT_EQ(*charts->find("7x"), bad_chart);
      EXPECT_EQ(charts->size(), app.charts.windows.size() + 1);
      ASSERT_EQ(read->workspaces->size(), r.layouts.entries.size() + 1);
      EXPECT_EQ(read->workspaces->items().back(), bad_layout);
    }
    EXPECT_EQ(periodic.size(), whole.size());  // only saved_at_ms may differ, and not in length
    wholes.push_back(whole);
    app_.reset();
  }
  EXPECT_EQ(wholes[0], wholes[1]);
}

TEST_F(AppFixture, ExitWritesTheStateFile) {
  App& app = make_app();
  app.ui.language = ui::Language::Spanish;
  exit_handler(app);
  auto s = state::load_app_state(data_folder() / "app_state.json");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->panel_settings->find("lang")->as_string(), "Spanish");
  EXPECT_TRUE(std::filesystem::exists(config_dir() / "korvane" / "theme.json"));
}

// A file far past any real one is not read: the start goes on with the defaults and the file
// is renamed aside byte for byte (a sparse file: no disk is spent).
TEST_F(AppFixture, OversizedStateIsMovedAsideUnread) {
  const auto file = data_folder() / "app_state.json";
  const std::string head = R"({"schema_version": 1, "panel_settings": {"lang": "German"}})";
  // Read by the App itself, and read ahead while the window is made: the same outcome.
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "read by the App");
    write_file(file, head);
    std::filesystem::resize_file(file, state::kMaxStateFileBytes + 1);
    auth::test::LogCapture log("korvane_app::app_state");
    AppDeps deps = offline_deps();
    if (ahead) deps.state_read_ahead = StateReadAhead::start(file);
    app_ = std::make_unique<App>(std::move(deps));
    App& app = *app_;
    EXPECT_EQ(app.ui.language, ui::Language::English);
    EXPECT_TRUE(log.any_contains("more than the"));
    EXPECT_FALSE(std::filesystem::exists(file));
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(data_folder()))
      if (e.path().filename().string().starts_with("app_state.json.oversized-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(aside[0]), state::kMaxStateFileBytes + 1);
    std::ifstream in(aside[0], std::ios::binary);
    std::string start(head.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);

    // The user is told on the status bar, by the file's new name.
    ASSERT_EQ(app.settings.refused_state, (state::RefusedStateFile{aside[0], state::StateRefusal::Oversized}));
    const std::string name = aside[0].filename().string();
    EXPECT_EQ(refused_state_notice(*app.settings.refused_state, ui::Language::English),
              "Settings file too large to load; moved aside as " + name);
    start_gui();
    run_frame();
    run_frame();
    std::string drawn;
    for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) drawn += text;
    EXPECT_NE(drawn.find("Settingsfiletoolargetoload;movedasideas" + name), std::string::npos);
    stop_gui();
    app_.reset();
    std::filesystem::remove(aside[0]);
  }
}

// A state file that is no file (a link to a device that reads without end, a FIFO that would
// hold the open) is not opened: the start goes on with the defaults, the name is set aside and
// the user is told; the next save writes a file in its place.
TEST_F(AppFixture, StateThatIsNotAFileIsSetAsideUnopened) {
  const auto file = data_folder() / "app_state.json";
  struct Case {
    const char* name;
    bool ahead;
  };
  for (const Case& c :
       {Case{"link to /dev/zero", false}, Case{"link to /dev/zero", true}, Case{"fifo", false}, Case{"fifo", true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.ahead ? ", read ahead" : ""));
    if (c.name[0] == 'f')
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      std::filesystem::create_symlink("/dev/zero", file);
    auth::test::LogCapture log("korvane_app::app_state");
    AppDeps deps = offline_deps();
    if (c.ahead) deps.state_read_ahead = StateReadAhead::start(file);
    app_ = std::make_unique<App>(std::move(deps));
    App& app = *app_;
    EXPECT_EQ(app.ui.language, ui::Language::English);
    EXPECT_TRUE(log.any_contains("is not a regular file"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
    std::vector<std::filesystem::path> aside;
    for (const auto& e : std::filesystem::directory_iterator(data_folder()))
      if (e.path().filename().string().starts_with("app_state.json.not-a-file-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(c.name[0] == 'f', std::filesystem::is_fifo(std::filesystem::symlink_status(aside[0])));
    ASSERT_EQ(app.settings.refused_state, (state::RefusedStateFile{aside[0], state::StateRefusal::NotAFile}));
    EXPECT_EQ(refused_state_notice(*app.settings.refused_state, ui::Language::English),
              "Settings file is not a regular file; moved aside as " + aside[0].filename().string());
    ASSERT_TRUE(save_local_state(app));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    app_.reset();
    std::filesystem::remove(aside[0]);
    std::filesystem::remove(file);
  }
}

// The theme file as a link to a FIFO: the start goes on with the default theme, the link goes
// aside, the status bar says where, and the exit's theme save writes a file in its place.
TEST_F(AppFixture, ThemeThatIsNotAFileIsSetAsideAndSaid) {
  const auto file = data_folder() / "theme.json";
  const auto fifo = config_dir().parent_path() / "theme.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink(fifo, file);
  make_app();
  App& app = *app_;
  EXPECT_EQ(app.ui.theme, ui::default_theme());
  ASSERT_TRUE(app.settings.refused_theme);
  EXPECT_EQ(app.settings.refused_theme->why, state::StateRefusal::NotAFile);
  EXPECT_EQ(std::filesystem::read_symlink(app.settings.refused_theme->moved_to), fifo);
  const std::string name = app.settings.refused_theme->moved_to.filename().string();
  EXPECT_EQ(refused_state_notice(*app.settings.refused_theme, ui::Language::English, RefusedFileKind::Theme),
            "Theme file is not a regular file; moved aside as " + name);
  // The strip names the theme file, not the settings file.
  start_gui();
  run_frame();
  run_frame();
  std::string drawn;
  for (const auto& [size, text] : korvane::testing::drawn_text_by_size()) drawn += text;
  EXPECT_NE(drawn.find("Themefileisnotaregularfile;movedasideas" + name), std::string::npos);
  EXPECT_EQ(drawn.find("Settingsfile"), std::string::npos);
  stop_gui();
  ui::save_theme(app.ui.theme);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
}

// Through a link, the oversized file itself is set aside beside it and the link stays.
TEST_F(AppFixture, OversizedLinkedStateSetsItsTargetAside) {
  const auto target = config_dir().parent_path() / "dotfiles" / "app_state.json";
  write_file(target, "{}");
  std::filesystem::resize_file(target, state::kMaxStateFileBytes + 1);
  const auto link = data_folder() / "app_state.json";
  std::filesystem::create_symlink(target, link);
  make_app();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_FALSE(std::filesystem::exists(target));
  std::size_t aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
    aside += e.path().filename().string().starts_with("app_state.json.oversized-");
  EXPECT_EQ(aside, 1u);
}

// A state file that is a link to a file elsewhere stays one: saves update the link's target.
TEST_F(AppFixture, LinkedStateFileIsWrittenThrough) {
  const auto target = config_dir().parent_path() / "dotfiles" / "korvane_state.json";
  write_file(target, R"({"schema_version": 1, "panel_settings": {"lang": "German"}})");
  std::filesystem::create_symlink(target, data_folder() / "app_state.json");
  App& app = make_app();
  EXPECT_EQ(app.ui.language, ui::Language::German);
  app.ui.language = ui::Language::Spanish;
  exit_handler(app);
  EXPECT_TRUE(std::filesystem::is_symlink(data_folder() / "app_state.json"));
  auto s = state::load_app_state(target);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->panel_settings->find("lang")->as_string(), "Spanish");
}

// Saves that fail are shown for as long as they fail, and the exit says what happened. A link
// into a folder that is not there refuses the write even to root, as a read-only folder would.
TEST_F(AppFixture, FailingSavesAreShownUntilOneLands) {
  App& app = make_app();
  start_gui();
  const auto file = data_folder() / "app_state.json";
  std::filesystem::create_symlink(data_folder() / "gone" / "app_state.json", file);
  auto frames_for = [&](std::chrono::milliseconds span) {
    for (auto t = 0ms; t < span; t += 100ms) run_frame(100ms);
    if (app.settings.writer) app.settings.writer->wait_idle();
  };
  EXPECT_EQ(settings_save_failure(app), std::nullopt);
  frames_for(5200ms);
  auto failure = settings_save_failure(app);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("No such file or directory"), std::string::npos) << *failure;
  EXPECT_EQ(settings_save_notice(*failure, ui::Language::English),
            "Settings cannot be saved: No such file or directory");
  frames_for(5000ms);
  EXPECT_TRUE(settings_save_failure(app)) << "still failing, still shown";

  {
    auth::test::LogCapture log("korvane_app::app");
    exit_handler(app);
    EXPECT_FALSE(log.any_contains("exit: local state written"));
    EXPECT_TRUE(log.any_contains("exit: local state not written: create "));
  }

  std::filesystem::remove(file);
  frames_for(5000ms);
  EXPECT_EQ(settings_save_failure(app), std::nullopt);
  EXPECT_TRUE(state::load_app_state(file));
}

TEST(ChartIdKeys, DecimalUnsigned32) {
  EXPECT_EQ(parse_chart_id_key("12"), std::optional<std::uint32_t>(12));
  EXPECT_EQ(parse_chart_id_key("+12"), std::optional<std::uint32_t>(12));
  EXPECT_EQ(parse_chart_id_key("012"), std::optional<std::uint32_t>(12));
  EXPECT_EQ(parse_chart_id_key("4294967295"), std::optional<std::uint32_t>(4294967295u));
  for (std::string_view bad : {"", "+", "-3", "1e3", " 1", "4294967296", "99999999999999999999999"})
    EXPECT_FALSE(parse_chart_id_key(bad).has_value()) << bad;
}

}  // namespace
}  // namespace korvane::app
