#include "korvane-app/windows/order_book/order_book_record.h"

#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {

uint64_t PersistedOrderBookSettings::effective_levels() const {
  return state::clamp_stored_size(levels, kMaxBookLevels);
}

std::expected<PersistedOrderBookSettings, kit::JsonError> orderbook_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src) {
  if (!v.is_object() && !v.is_array())
    return std::unexpected(kit::invalid_type(v, src, "struct PersistedOrderBookSettings"));
  kit::RecordReader r(v, src, "PersistedOrderBookSettings", 21);
  PersistedOrderBookSettings s;
  s.levels = r.field<uint64_t>("levels");
  s.decimals = r.field<uint8_t>("decimals");
  s.show_depth_chart = r.field<bool>("show_depth_chart");
  s.show_cumulative_col = r.field<bool>("show_cumulative_col");
  s.show_imbalance_bar = r.field<bool>("show_imbalance_bar");
  s.show_spread_row = r.field<bool>("show_spread_row");
  s.show_per_level_imbalance = r.field<bool>("show_per_level_imbalance");
  s.highlight_large_size = r.field_with("highlight_large_size", state::read_f64_or_nan);
  s.default_qty = r.field_with("default_qty", state::read_f64_or_nan);
  if (r.array_form())
    s.qty_presets = r.field_with("qty_presets", state::read_four_numbers);
  else
    s.qty_presets = r.field_with_or("qty_presets", s.qty_presets, state::read_four_numbers);
  s.click_to_trade = r.field<bool>("click_to_trade");
  s.footer_market_order = r.field<bool>("footer_market_order");
  s.footer_tif_idx = r.field<uint8_t>("footer_tif_idx");
  s.heatmap_normal_alpha = r.field_with("heatmap_normal_alpha", state::read_f32_or_nan);
  s.heatmap_large_alpha = r.field_with("heatmap_large_alpha", state::read_f32_or_nan);
  s.imbalance_bar_alpha = r.field_with("imbalance_bar_alpha", state::read_f32_or_nan);
  if (r.array_form()) {
    s.bid_color_override = r.field_with("bid_color_override", state::read_color_override);
    s.ask_color_override = r.field_with("ask_color_override", state::read_color_override);
    s.large_color_override = r.field_with("large_color_override", state::read_color_override);
  } else {
    s.bid_color_override = r.optional_field<state::Rgba8>("bid_color_override");
    s.ask_color_override = r.optional_field<state::Rgba8>("ask_color_override");
    s.large_color_override = r.optional_field<state::Rgba8>("large_color_override");
  }
  s.group_size = r.field_with_or("group_size", 0.0, state::read_f64_or_nan);
  s.custom_group_sizes = r.field_with_or("custom_group_sizes", std::vector<double>{}, state::read_number_list);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

kit::JsonValue orderbook_settings_to_value(const PersistedOrderBookSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("levels", s.levels);
  o.set("decimals", s.decimals);
  o.set("show_depth_chart", s.show_depth_chart);
  o.set("show_cumulative_col", s.show_cumulative_col);
  o.set("show_imbalance_bar", s.show_imbalance_bar);
  o.set("show_spread_row", s.show_spread_row);
  o.set("show_per_level_imbalance", s.show_per_level_imbalance);
  kit::put_f64(o, "highlight_large_size", s.highlight_large_size);
  kit::put_f64(o, "default_qty", s.default_qty);
  o.set("qty_presets", state::number_list_value(s.qty_presets));
  o.set("click_to_trade", s.click_to_trade);
  o.set("footer_market_order", s.footer_market_order);
  o.set("footer_tif_idx", s.footer_tif_idx);
  kit::put_f32(o, "heatmap_normal_alpha", s.heatmap_normal_alpha);
  kit::put_f32(o, "heatmap_large_alpha", s.heatmap_large_alpha);
  kit::put_f32(o, "imbalance_bar_alpha", s.imbalance_bar_alpha);
  o.set("bid_color_override", state::color_override_value(s.bid_color_override));
  o.set("ask_color_override", state::color_override_value(s.ask_color_override));
  o.set("large_color_override", state::color_override_value(s.large_color_override));
  kit::put_f64(o, "group_size", s.group_size);
  o.set("custom_group_sizes", state::number_list_value(s.custom_group_sizes));
  return o;
}

const panels::PanelRecordHooks kOrderBookRecordHooks = panels::window_record_hooks<
    OrderBookPanelState, orderbook_settings_from_value, orderbook_settings_to_value,
    [](OrderBookPanelState& s, PersistedOrderBookSettings p) { s.settings.stored = std::move(p); },
    [](const OrderBookPanelState& s) -> const PersistedOrderBookSettings& { return s.settings.stored; }>(
    {docking::PanelKind::OrderBook, "orderbook", "orderbook_by_id", "OrderBookEntry"}, true);

}  // namespace korvane::windows
