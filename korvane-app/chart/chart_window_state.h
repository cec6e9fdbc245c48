// The live state of one chart window: what the panel drives (ChartViewState), the chart's
// drawings and study settings, and the loader bookkeeping the frame update keeps. The view and
// the window are built on the stored chart's view and settings records, so saving reads them
// whole; only drawings and viewport sizes are converted.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "korvane-app/chart/chart_data_state.h"
#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/drawing_tools/drawing_ui_state.h"
#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"
#include "korvane-app/chart/toolbar/chart_menus_state.h"
#include "korvane-app/chart/trading/chart_trading_layer.h"
#include "korvane-app/drawing/drawing_state.h"
#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/state/chart_state.h"

namespace korvane::chart {

// A chart's stored form as a save took it, with the stamps of what it was taken from.
struct PersistedChartForm {
  std::shared_ptr<const state::PersistedChartState> record;
  std::uint64_t drawings_stamp = 0, store_stamp = 0;
  std::unordered_set<drawing::ShapeId> locked_ids, hidden_ids;
  std::shared_ptr<const state::KeptParts> stored_kept;  // what its kept parts were made of
  std::shared_ptr<const state::KeptDrawings> kept_drawings;
};

struct ChartWindowState : state::ChartSettingsRecord {
  ChartViewState view;

  std::string feed = "binance";  // neither saved nor copied
  std::string custom_range_from = "2024-01-01", custom_range_to = "2024-12-31";

  // The drawings of the current symbol (shapes, locked and hidden ids, anchor times) and those
  // of the symbols shown before.
  drawing::DrawingState drawings;
  drawing::DrawingsPerSymbol drawings_per_symbol;
  std::uint64_t drawings_hash = 0;
  double drawings_edited_at_ms = 0;
  bool drawings_changed = false;
  drawing_tools::DrawingUiState drawing_ui;  // not saved

  // Loader bookkeeping of the frame update.
  std::optional<std::string> pending_symbol;
  std::optional<std::int64_t> history_low_ms;
  bool load_in_flight = false;
  bool reload_requested = true;
  bool force_refetch = false;  // the next load ignores what is cached

  // Open flags and requests of the toolbar, its menus and popups, and the context menu.
  toolbar::ChartMenusState menus;
  // Order, position and alert lines: their buttons, drags and popups (not saved).
  ChartTradingState trading;
  // The indicator modal's search, selected study and pane-adding choices (not saved).
  indicator_menu::IndicatorModalState indicator_modal;

  // What the frame update's data steps keep for this chart (series, paging, footprint, backfill).
  ChartDataState data;

  // What of the stored chart did not read, written back at its places (not copied); what of its
  // drawings did not read (or this build does not know) by the symbol it was stored under, to
  // go back into that symbol's drawings wherever the chart has moved since.
  std::shared_ptr<const state::KeptParts> stored_kept;
  std::shared_ptr<const state::KeptDrawings> kept_drawings;

  // The last stored form taken (persisted_chart_form); a copy of the window keeps it, as it
  // stands for the copied content.
  mutable PersistedChartForm persisted_form;
};

ChartWindowState new_chart_window_state();
ChartWindowState new_chart_window_state_for_symbol(std::string symbol);

state::PersistedChartState chart_state_to_persisted(const ChartWindowState& s);
// The same, shared and immutable: the form taken before while nothing it was taken from changed
// since (the records compare equal, the drawings and the per-symbol store carry the same stamps),
// else a new one. A save shares it instead of copying every drawing.
std::shared_ptr<const state::PersistedChartState> persisted_chart_form(const ChartWindowState& s);
void apply_persisted_chart_state(ChartWindowState& s, state::PersistedChartState record);
// A new chart with the settings of `source` (a duplicated workspace).
ChartWindowState copy_chart_settings_state(const ChartWindowState& source);

// Drops the footprint record, its progress and every footprint flag: the next footprint of the
// chart downloads afresh.
void release_footprint(ChartWindowState& s);
// The chart type change of the toolbar and menus: a footprint kept while another type shows
// would miss the trades of the time away, so it is released with its paint cache.
void set_chart_window_type(ChartWindowState& s, std::uint8_t type);

// After the drawings were marked changed: re-stamps drawings_edited_at_ms when their fingerprint
// differs from the last one (the fingerprint is only taken then, never every frame). Returns
// whether it did.
bool stamp_drawings_edit(ChartWindowState& s, std::int64_t now_unix_ms);

}  // namespace korvane::chart
