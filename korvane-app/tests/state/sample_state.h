/*
 * Builds the snapshot in three stages. sample_chart makes one chart; sample_records puts such
 * charts into a panel bundle, copies them into saved layouts and fills the keys, window geometries
 * and screener; snapshot_from then turns the records into their stored values. full_snapshot runs
 * the whole chain in one call. The four counts scale the data, while the other inputs are fixed
 * and include NaN, infinity and negative numbers, so a record holding NaN need not compare equal
 * to its own copy.
 */
#pragma once
// A settings snapshot with every section filled, for the round-trip tests and the benchmark.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "korvane-app/docking/dock_state.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/panel_bundle.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/state/settings_snapshot.h"
#include "korvane-app/windows/dom/dom_record.h"
#include "korvane-app/windows/order_book/order_book_record.h"
#include "korvane-app/windows/tape/tape_record.h"
#include "korvane-app/windows/watchlist/watchlist_record.h"

namespace korvane::state::testing {

using windows::PersistedDomState;
using windows::PersistedOrderBookSettings;
using windows::PersistedTapeSettings;
using windows::PersistedWatchlistSettings;

// The panel kinds' record formats as the application reads them.
inline std::span<const PanelRecordFormat> record_formats() { return panels::panel_record_formats(); }

// Indicators cycle through five kinds and drawings through two, so at least five and two are
// needed to cover them. A count of zero leaves that list empty.
inline PersistedChartState sample_chart(int n, int indicators, int drawings) {
  using IK = indicators::IndicatorKind;
  PersistedChartState s;
  s.symbol = "BINANCE:BTCUSDT" + std::to_string(n);
  s.timeframe = market::Timeframe::custom_minutes(90);
  s.chart_type = static_cast<uint8_t>(chart_types::ChartType::Footprint);
  s.renko_params.atr_period = 14;
  for (int i = 0; i < indicators; ++i) {
    ChartIndicator ind;
    // Ids start at 1 and next_indicator_id below is the count plus one: five indicators take 1 to
    // 5 and the next is 6, so it clashes with none.
    ind.id = static_cast<uint32_t>(i + 1);
    switch (i % 5) {
      case 0:
        ind.params = IK::Sma{20};
        break;
      case 1:
        ind.params = IK::Macd{12, 26, 9};
        break;
      case 2:
        ind.params = IK::Bollinger{20, 2.0f};
        break;
      case 3:
        ind.params = IK::ObImbalance{0.9f, {0, 200, 0}, {200, 0, 0}, true, false};
        break;
      default:
        ind.params = IK::PivotPoints{indicators::PivotType::Woodie};
        break;
    }
    // The cast keeps the low eight bits, so colours repeat from i = 256.
    ind.color = {255, 170, static_cast<uint8_t>(i)};
    ind.in_pane = i % 2 == 1;
    if (ind.in_pane) ind.pane_id = static_cast<uint32_t>(i);
    s.layout.indicators.push_back(ind);
  }
  // Indicators at i = 1 and i = 3 sit in panes with those ids, so from four indicators up both
  // heights have an indicator to go with.
  s.layout.indicator_panes = {{1, 120.5f}, {3, 90.0f}};
  s.layout.next_indicator_id = static_cast<uint32_t>(indicators + 1);
  s.osc_pane_h = 150.0f;
  s.layout.active_template_name = "Scalping";
  for (int i = 0; i < drawings; ++i) {
    const double x = 100.0 + i;
    const float p = 50000.0f + static_cast<float>(i);
    // Taken once, because the drawing and its timestamp entry must carry the same id.
    const auto id = drawing::ShapeId::v4();
    if (i % 2 == 0)
      s.drawings.push_back(drawing::TrendLine{id, {x, p}, {x + 20.5, p * 1.01f}, {}});
    else
      s.drawings.push_back(drawing::HorizontalLine{id, p, {}});
    // The second time is NaN, so == on it is false even against a copy.
    s.drawings_timestamps.push_back({id, {1.7e12 + i, std::nan("")}});
  }
  drawing::DrawingSnapshot other;
  other.shapes.push_back(drawing::HorizontalLine{drawing::ShapeId::v4(), 3.5f, {}});
  s.drawings_per_symbol.put("ETHUSDT", other);
  s.drawings_edited_at_ms = -5;
  s.link_group = 3;
  s.sync_options.viewport = true;
  s.custom_timeframes = {market::Timeframe::custom_minutes(90), market::TimeframeKind::H4};
  return s;
}

// The records behind every section, as the application would hold them.
struct SampleRecords {
  PanelBundle bundle;
  KeptList<WorkspaceLayout> layouts;
  KeybindMap keys;
  WindowGeometries geometries;
  PersistedScreenerState screener;
};

inline SampleRecords sample_records(int charts, int indicators, int drawings, int workspaces) {
  using docking::PanelKind;
  SampleRecords out;
  PanelBundle& b = out.bundle;
  // Must come before the fills below, since this assignment replaces the whole bundle. The
  // records_of results are dereferenced unchecked, so the formats have to provide OrderBook, Tape,
  // Dom and Watchlist.
  b = panel_bundle_for(record_formats());
  b.saved_at_ms = 1'700'000'000'000;
  PersistedOrderBookSettings book;
  book.bid_color_override = Rgba8{1, 2, 3, 4};
  book.custom_group_sizes = {0.5, 1, std::nan("")};
  PanelRecords& books = *b.records_of(PanelKind::OrderBook);
  books.kind_default = windows::orderbook_settings_to_value(book);
  // Copies the default just set, so kind_default must be assigned first.
  books.by_id.entries.push_back({2, *books.kind_default});
  PanelRecords& tapes = *b.records_of(PanelKind::Tape);
  tapes.kind_default = windows::tape_settings_to_value({});
  tapes.by_id.entries.push_back({1, *tapes.kind_default});
  PanelRecords& doms = *b.records_of(PanelKind::Dom);
  doms.kind_default = windows::dom_settings_to_value({});
  doms.by_id.entries.push_back({4, *doms.kind_default});
  // A panel with its own record while its kind is given no default here.
  b.records_of(PanelKind::Watchlist)->by_id.entries.push_back({1, windows::watchlist_settings_to_value({})});
  LiveWorkspace live;
  std::vector<docking::PanelId> tabs;
  for (int i = 0; i < charts; ++i) {
    tabs.push_back(docking::chart_panel(static_cast<uint32_t>(i + 1)));
    // The key uses the tab's id, i + 1, whereas the symbol gets i: chart panel 1 shows
    // BINANCE:BTCUSDT0.
    b.charts.entries.emplace(chart_id_key(static_cast<uint32_t>(i + 1)), sample_chart(i, indicators, drawings));
  }
  live.tabs.push_back({"Trading", docking::DockState::with_tabs(tabs), false, "Main"});
  live.floating.push_back({"Side", docking::DockState::with_tabs({docking::panel(PanelKind::News)}), true});
  // Assigned after both pushes, because later changes to live would not reach the bundle.
  b.live_workspace = live;
  b.lang = Language::German;
  b.timezone = TimezoneMode{TimezoneMode::Kind::Iana, "Europe/Berlin"};
  b.asset_class_chart_prefs.emplace().entries.emplace("Crypto", AssetClassChartPrefs{});
  b.default_email_alerts = true;
  b.panel_link_groups.entries.push_back({docking::chart_panel(1), 2});
  // Dom panel 4 is the one given its own record above.
  b.panel_manual_symbols.entries.push_back({docking::panel(PanelKind::Dom, 4), "ETHUSDT"});
  b.last_open_workspaces.entries = {"Main"};
  for (int w = 0; w < workspaces; ++w) {
    WorkspaceLayout l;
    l.name = "Layout " + std::to_string(w);
    // The first layout names a preset and is given no dock or charts; with workspaces = 1 it is
    // the only layout.
    if (w == 0) {
      l.preset = "default_trading";
    } else {
      l.dock = docking::DockState::with_tabs(tabs);
      // Each saved layout carries its share of the charts.
      int n = 0;
      // Deals the charts out by position in the map, not by panel id. With three workspaces and
      // five charts the divisor is 2: w = 1 takes positions 0, 2 and 4, w = 2 takes 1 and 3, so
      // each chart lands in one layout although both docks list all the tabs.
      for (const auto& [key, chart] : b.charts.entries)
        if (n++ % std::max(workspaces - 1, 1) == w - 1) l.charts.entries.emplace(key, chart);
    }
    out.layouts.entries.push_back(std::move(l));
  }
  out.keys.entries.push_back({KeyName{10}, kModShift | kModCtrl, KeybindAction{0}});
  out.keys.entries.push_back({KeyName{47}, 0, KeybindAction{29}});
  out.geometries.entries.emplace("Positions", SavedWindowGeometry{10, 20, 640.5f, 480, false});
  out.screener.conditions.entries.push_back({"RSI", {FilterOp::Kind::Between, 20, 80}, true});
  out.screener.conditions.entries.push_back({"Volume", {FilterOp::Kind::GreaterThan, std::nan(""), 0}, false});
  out.screener.sort_metric = "RSI";
  return out;
}

// Every section converted from the records, as the snapshot builder does.
inline SettingsSnapshot snapshot_from(const SampleRecords& r) {
  // The theme, filters, watchlist, default quantities and news do not come from r; their inputs
  // are the same for every snapshot.
  SettingsSnapshot snap;
  // The object must be in place before set is called through it.
  snap.theme = kit::JsonValue::object();
  snap.theme->set("preset", "Dark");
  snap.panel_settings = panel_bundle_to_value(r.bundle);
  snap.filters = filters_to_value({FilterDateRange::Kind::All}, {FilterDateRange::Kind::Weekly},
                                  {FilterDateRange::Kind::Custom, -86'400'000, 5});
  snap.workspaces = workspace_layouts_to_value(r.layouts);
  snap.watchlist = windows::watchlist_settings_to_value(PersistedWatchlistSettings{});
  snap.default_qty = default_qty_to_value(0.01, std::numeric_limits<double>::infinity());
  snap.keybinds = keybind_map_to_value(r.keys);
  snap.window_geometries = window_geometries_to_value(r.geometries);
  snap.screener = screener_state_to_value(r.screener);
  snap.news = news_state_to_value({"", true});
  return snap;
}

inline SettingsSnapshot full_snapshot(int charts, int indicators, int drawings, int workspaces) {
  return snapshot_from(sample_records(charts, indicators, drawings, workspaces));
}

}  // namespace korvane::state::testing
