/*
 * Maps the order book settings to and from a stored JSON row through a single field list, so
 * reading and writing share the same keys. The two conversion functions hand that list to the
 * kit's row reader and writer. The hooks object then plugs both into the panel record code, with
 * two small accessors that reach `settings.stored` inside the panel state.
 */
#include "korvane-app/windows/order_book/order_book_record.h"

#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/row_io.h"

// The quoted names are the stored keys and so belong to the saved format: changing one loses touch
// with values already saved under it, while the C++ member behind it can be renamed freely.
KORVANE_ROW_FIELDS(korvane::windows::PersistedOrderBookSettings, "PersistedOrderBookSettings") {
  using namespace state;
  // One comma expression, so the fields are visited left to right in the listed order. A new
  // setting needs its own entry here, or it is neither read nor written.
  v(column("levels"), row.levels), v(column("decimals"), row.decimals),
      v(column("show_depth_chart"), row.show_depth_chart), v(column("show_cumulative_col"), row.show_cumulative_col),
      v(column("show_imbalance_bar"), row.show_imbalance_bar), v(column("show_spread_row"), row.show_spread_row),
      v(column("show_per_level_imbalance"), row.show_per_level_imbalance),
      v(column("highlight_large_size"), row.highlight_large_size, F64OrNan{}),
      v(column("default_qty"), row.default_qty, F64OrNan{}),
      v(key_optional("qty_presets"), row.qty_presets, FourNumbers{}), v(column("click_to_trade"), row.click_to_trade),
      v(column("footer_market_order"), row.footer_market_order), v(column("footer_tif_idx"), row.footer_tif_idx),
      v(column("heatmap_normal_alpha"), row.heatmap_normal_alpha, F32OrNan{}),
      v(column("heatmap_large_alpha"), row.heatmap_large_alpha, F32OrNan{}),
      v(column("imbalance_bar_alpha"), row.imbalance_bar_alpha, F32OrNan{}),
      v(nullable("bid_color_override"), row.bid_color_override, ColorBytes{}),
      v(nullable("ask_color_override"), row.ask_color_override, ColorBytes{}),
      v(nullable("large_color_override"), row.large_color_override, ColorBytes{}),
      v(defaulted("group_size"), row.group_size, F64OrNan{}),
      v(defaulted("custom_group_sizes"), row.custom_group_sizes, NumberList{});
}

namespace korvane::windows {

std::expected<PersistedOrderBookSettings, kit::JsonError> orderbook_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src) {
  // A failed read comes back as the error, not as half-filled settings.
  return kit::read_row<PersistedOrderBookSettings>(v, src);
}

kit::JsonValue orderbook_settings_to_value(const PersistedOrderBookSettings& s) { return kit::write_row(s); }

// Loading replaces the whole `stored` block and leaves its neighbours in `settings`, such as the
// open flag and the chosen tab, as they were.
const panels::PanelRecordHooks kOrderBookRecordHooks = panels::window_record_hooks<
    OrderBookPanelState, orderbook_settings_from_value, orderbook_settings_to_value,
    [](OrderBookPanelState& s, PersistedOrderBookSettings p) { s.settings.stored = std::move(p); },
    [](const OrderBookPanelState& s) -> const PersistedOrderBookSettings& { return s.settings.stored; }>(
    {docking::PanelKind::OrderBook, "orderbook", "orderbook_by_id", "OrderBookEntry"}, true);

}  // namespace korvane::windows
