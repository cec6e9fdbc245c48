#pragma once
// The stored form of one chart window (48 fields), its strict reader of both forms with the
// defaults of every optional field, its writer, and the map of chart states by chart id in
// which an unreadable chart is set aside (and written back) instead of failing the others.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/drawing/shape.h"
#include "korvane-app/kept/kept_entries.h"
#include "korvane-app/kept/kept_parts.h"
#include "korvane-app/state/chart_indicator.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint_settings.h"
#include "korvane-core/chart_types/renko.h"
#include "korvane-core/chart_types/study_settings.h"
#include "korvane-core/chart_types/sweep_detector.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::state {

// What a chart shares with its link group; a new chart shares the symbol only.
struct SyncOptions {
  bool symbol = true, timeframe = false, crosshair = false, viewport = false, drawings = false, indicators = false;
  friend bool operator==(const SyncOptions&, const SyncOptions&) = default;
};
std::expected<SyncOptions, kit::JsonError> deserialize_sync_options(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue sync_options_to_value(const SyncOptions& s);

// A chart's indicators and sub-panes (top to bottom) with its template name and next ids: the
// value copied between linked charts and templates.
struct IndicatorLayout {
  std::vector<ChartIndicator> indicators;
  std::vector<chart_types::IndicatorPaneState> indicator_panes;
  std::optional<std::string> active_template_name;
  uint32_t next_indicator_id = 1;
  uint32_t next_pane_id = 1;  // stored as "next_indicator_pane_id"
  friend bool operator==(const IndicatorLayout&, const IndicatorLayout&) = default;
};

// The saved part of what the chart panel drives each frame. The panel's live view state is
// built on it, so saving and restoring never copy these fields one by one.
struct ChartViewRecord {
  std::string symbol = "BTC";
  market::Timeframe timeframe{market::TimeframeKind::M1};
  uint8_t chart_type = 0;  // a chart_types::ChartType
  std::vector<market::Timeframe> custom_timeframes;
  IndicatorLayout layout;
  std::optional<uint8_t> link_group;  // 1..5
  SyncOptions sync_options;
  bool show_price_line = true, show_price_label = true, show_grid = true, show_crosshair = true;
  bool show_x_axis = true, show_y_axis = true;
  bool auto_scroll = true;
  float vol_pane_h = 80.0f;  // points
  friend bool operator==(const ChartViewRecord&, const ChartViewRecord&) = default;
};

// The chart window's saved settings beside its view: chart-type parameters, studies and the
// settings card's open tabs. The chart window state is built on it.
struct ChartSettingsRecord {
  chart_types::RenkoParams renko_params;
  bool show_legend = true, show_trade_history = false;
  chart_types::FootprintSettings footprint_settings;
  float footprint_tick_size = 10.0f;
  bool vpvr_enabled = false;
  chart_types::VpvrSettings vpvr_settings;
  bool vpvr_show_advanced = false;
  chart_types::HeatmapSettings heatmap_settings;
  chart_types::SweepDetectorConfig sweep_settings;
  bool sweep_show = false;  // a stored chart without the key reads true
  bool tpo_enabled = false;
  chart_types::TpoSettings tpo_settings;
  bool tpo_show_advanced = false;
  uint8_t settings_tab = 0, fp_settings_sub_tab = 0, vpvr_settings_sub_tab = 0, heatmap_settings_sub_tab = 0,
          tpo_settings_sub_tab = 0, indicator_tab = 0, indicator_settings_tab = 0;
  friend bool operator==(const ChartSettingsRecord&, const ChartSettingsRecord&) = default;
};

// The stored form of a chart window: its view and settings records, plus what lives elsewhere
// while the chart is open (drawings in their own state, sizes in the viewport).
struct PersistedChartState : ChartViewRecord, ChartSettingsRecord {
  float osc_pane_h = 0.0f;
  std::vector<drawing::Shape> drawings;
  std::vector<drawing::ShapeTimestamps> drawings_timestamps;
  drawing::DrawingsPerSymbol drawings_per_symbol;
  int64_t drawings_edited_at_ms = 0;
  bool show_volume = false, auto_scale = true;
  uint64_t visible_count = 0;
  // drawings_content_hash(drawings), when the state file's read-ahead thread took it; not stored.
  std::optional<uint64_t> drawings_hash;
  // The members and entries that did not read, written back at their places.
  std::shared_ptr<const KeptParts> kept;
};
// Whether the two are stored alike, so that one's text stands for the other. The drawings'
// times compare bit for bit (NaN stands for a time not known); the other numbers as numbers,
// so a NaN elsewhere makes them differ.
bool same_stored_form(const PersistedChartState& a, const PersistedChartState& b);

std::expected<chart_types::ChartType, kit::JsonError> read_chart_type_value(const kit::JsonValue& v,
                                                                            kit::JsonSource src);
std::expected<std::vector<chart_types::IndicatorPaneState>, kit::JsonError> read_indicator_pane_state(
    const kit::JsonValue& v, kit::JsonSource src);

// Object form (48 keys, nine required) or positional form (at least 39 elements).
std::expected<PersistedChartState, kit::JsonError> persisted_chart_state_from_value(
    const kit::JsonValue& v, kit::JsonSource src = kit::JsonSource::Tree);
// All 48 keys; non-finite floats as null (they read back as the field's default).
std::expected<kit::JsonValue, kit::JsonError> persisted_chart_state_to_value(const PersistedChartState& s);
// The text write_json gives that value at nesting level `level` (pretty), written straight from
// the record; the value's error where it fails (`out` then as it was).
std::expected<void, kit::JsonError> write_persisted_chart_state_text(std::string& out, const PersistedChartState& s,
                                                                     int level);

// Fingerprint of a chart's drawings: SipHash-1-3 (zero keys) of their compact JSON text
// followed by 0xFF. Moving a drawing changes it; locking, hiding or re-timing does not.
uint64_t drawings_content_hash(std::span<const drawing::Shape> shapes);

// A stored chart that does not read whole, with each member and list entry that does not read
// taken out (kept in `kept`); none when it is not a chart at all.
std::optional<PersistedChartState> salvage_chart_state(const kit::JsonValue& v,
                                                       kit::JsonSource src = kit::JsonSource::Tree);

// The kept parts of a chart's drawings by the symbol whose drawings held them, each with the
// path it has in the list of the symbol on screen ("drawings"): set-aside drawings and the
// members of readable ones that this build does not know.
using KeptDrawings = std::map<std::string, KeptParts, std::less<>>;
struct SplitKept {
  std::shared_ptr<const KeptParts> rest;  // what is not a drawing's, at its stored path
  std::shared_ptr<const KeptDrawings> drawings;
};
// A stored chart's kept parts split: those of its drawings list belong to `symbol`, the one it
// shows; those of a symbol's entry in drawings_per_symbol to that symbol, the shown symbol's copy
// there only where the drawings list holds no such part.
SplitKept split_kept_drawings(const std::shared_ptr<const KeptParts>& kept, std::string_view symbol);
// The kept parts a save of a chart showing `symbol` writes back: `rest`, and each symbol's kept
// drawings in its entry of drawings_per_symbol, the shown symbol's in the drawings list too.
std::shared_ptr<const KeptParts> kept_for_save(const std::shared_ptr<const KeptParts>& rest,
                                               const KeptDrawings* drawings, std::string_view symbol);

// Chart id text ("12") -> state. A key that is not a chart id, or a state that does not
// read, is set aside with its raw value. A state that does not read whole is also kept as
// salvaged, for a workspace that shows it: a chart shown is written from its window (over the
// set-aside value), one not shown goes back as stored.
struct ChartStateMap : KeptMap<PersistedChartState> {
  std::map<std::string, PersistedChartState> salvaged;
  friend bool operator==(const ChartStateMap&, const ChartStateMap&) = default;
};
std::expected<ChartStateMap, kit::JsonError> read_chart_state_map(const kit::JsonValue& v,
                                                                  kit::JsonSource src = kit::JsonSource::Tree);
// A chart whose conversion fails is left out (and reported through `failed`, when given).
kit::JsonValue chart_state_map_to_value(const ChartStateMap& map, std::vector<std::string>* failed = nullptr);
// Decimal text of a chart id (no sign, no leading zeros), and back (an optional "+" and
// leading zeros allowed).
std::string chart_id_key(uint32_t id);
std::optional<uint32_t> parse_chart_id_key(std::string_view key);

std::expected<PersistedChartState, kit::JsonError> json_decode(std::type_identity<PersistedChartState>,
                                                               const kit::JsonValue& v, kit::JsonSource src);

}  // namespace korvane::state
