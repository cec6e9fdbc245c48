#include "korvane-app/windows/dom/dom_record.h"

#include "korvane-app/windows/dom/dom_figures.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {

uint64_t PersistedDomState::effective_rows_per_side() const {
  return state::clamp_stored_size(rows_per_side, kMaxDomRowsPerSide);
}

std::expected<PersistedDomState, kit::JsonError> dom_settings_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "PersistedDomState", 14);
  PersistedDomState s;
  s.tick_size = r.field_with("tick_size", state::read_f64_or_nan);
  s.default_qty = r.field_with("default_qty", state::read_f64_or_nan);
  s.rows_per_side = r.field<uint64_t>("rows_per_side");
  s.show_own_column = r.field<bool>("show_own_column");
  s.bar_alpha = r.field<uint8_t>("bar_alpha");
  s.custom_tick_sizes = r.field_with_or("custom_tick_sizes", std::vector<double>{}, state::read_number_list);
  s.bid_bar_override = r.optional_field<state::Rgba8>("bid_bar_override");
  s.ask_bar_override = r.optional_field<state::Rgba8>("ask_bar_override");
  s.buy_cell_override = r.optional_field<state::Rgba8>("buy_cell_override");
  s.sell_cell_override = r.optional_field<state::Rgba8>("sell_cell_override");
  s.last_trade_override = r.optional_field<state::Rgba8>("last_trade_override");
  s.best_bid_text_override = r.optional_field<state::Rgba8>("best_bid_text_override");
  s.best_ask_text_override = r.optional_field<state::Rgba8>("best_ask_text_override");
  s.spread_band_override = r.optional_field<state::Rgba8>("spread_band_override");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

kit::JsonValue dom_settings_to_value(const PersistedDomState& s) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_f64(o, "tick_size", s.tick_size);
  kit::put_f64(o, "default_qty", s.default_qty);
  o.set("rows_per_side", s.rows_per_side);
  o.set("show_own_column", s.show_own_column);
  o.set("bar_alpha", s.bar_alpha);
  o.set("custom_tick_sizes", state::number_list_value(s.custom_tick_sizes));
  o.set("bid_bar_override", state::color_override_value(s.bid_bar_override));
  o.set("ask_bar_override", state::color_override_value(s.ask_bar_override));
  o.set("buy_cell_override", state::color_override_value(s.buy_cell_override));
  o.set("sell_cell_override", state::color_override_value(s.sell_cell_override));
  o.set("last_trade_override", state::color_override_value(s.last_trade_override));
  o.set("best_bid_text_override", state::color_override_value(s.best_bid_text_override));
  o.set("best_ask_text_override", state::color_override_value(s.best_ask_text_override));
  o.set("spread_band_override", state::color_override_value(s.spread_band_override));
  return o;
}

const panels::PanelRecordHooks kDomRecordHooks =
    panels::window_record_hooks<DomPanelState, dom_settings_from_value, dom_settings_to_value,
                                apply_persisted_dom_state, dom_state_to_persisted>(
        {docking::PanelKind::Dom, "dom", "dom_by_id", "DomEntry"});

}  // namespace korvane::windows
