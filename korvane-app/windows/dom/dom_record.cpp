/*
 * Converts the ladder's saved settings to and from JSON through one shared field list, so reading
 * and writing cannot name different keys. The two wrappers at the end feed a hook table, which
 * pairs them with the conversions between the saved record and the live panel state.
 */
#include "korvane-app/windows/dom/dom_record.h"

#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/row_io.h"

KORVANE_ROW_FIELDS(korvane::windows::PersistedDomState, "PersistedDomState") {
  using namespace state;
  // A setting added to PersistedDomState needs an entry here too, or it is neither read nor
  // written. The quoted names are the stored keys, so renaming one cuts the link to settings
  // already saved under it.
  v(column("tick_size"), row.tick_size, F64OrNan{}), v(column("default_qty"), row.default_qty, F64OrNan{}),
      v(column("rows_per_side"), row.rows_per_side), v(column("show_own_column"), row.show_own_column),
      v(column("bar_alpha"), row.bar_alpha), v(defaulted("custom_tick_sizes"), row.custom_tick_sizes, NumberList{}),
      v(nullable("bid_bar_override"), row.bid_bar_override, ColorBytes{}),
      v(nullable("ask_bar_override"), row.ask_bar_override, ColorBytes{}),
      v(nullable("buy_cell_override"), row.buy_cell_override, ColorBytes{}),
      v(nullable("sell_cell_override"), row.sell_cell_override, ColorBytes{}),
      v(nullable("last_trade_override"), row.last_trade_override, ColorBytes{}),
      v(nullable("best_bid_text_override"), row.best_bid_text_override, ColorBytes{}),
      v(nullable("best_ask_text_override"), row.best_ask_text_override, ColorBytes{}),
      v(nullable("spread_band_override"), row.spread_band_override, ColorBytes{});
}

namespace korvane::windows {

std::expected<PersistedDomState, kit::JsonError> dom_settings_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::read_row<PersistedDomState>(v, src);
}

kit::JsonValue dom_settings_to_value(const PersistedDomState& s) { return kit::write_row(s); }

// The template arguments run in the order JSON to record, record to JSON, record to panel state,
// panel state to record.
const panels::PanelRecordHooks kDomRecordHooks =
    panels::window_record_hooks<DomPanelState, dom_settings_from_value, dom_settings_to_value,
                                apply_persisted_dom_state, dom_state_to_persisted>(
        {docking::PanelKind::Dom, "dom", "dom_by_id", "DomEntry"}, true);

}  // namespace korvane::windows
