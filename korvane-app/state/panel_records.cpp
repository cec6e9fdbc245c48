/*
 * Reads the order book, tape, DOM and watchlist settings records from JSON into structs and writes
 * them back. Each reader pulls its members through a kit::RecordReader and asks finish() once at
 * the end whether they all read; each writer builds an object with the same keys in the same
 * order. Such a pair has the signatures normalized_record takes, so a stored record can be brought
 * into its written form. Sizes are stored as they were read, and the effective_ methods bound them
 * on use. A new member needs a line in both functions and a higher member count in the reader.
 */
#include "korvane-app/state/panel_records.h"

#include <algorithm>
#include <limits>

#include "korvane-app/state/sections.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::state {

namespace {

// Stands for a float stored as null, so that "no number" stays apart from a real 0. NaN compares
// unequal to everything, itself included, so test for it with std::isnan.
constexpr float kRecordNaN = std::numeric_limits<float>::quiet_NaN();

// Gives the null fallback a fixed value, which leaves the two-argument shape that field_with
// calls. Members that need a real number instead of NaN pass their own fallback, as row_height
// does.
std::expected<float, kit::JsonError> f32(const kit::JsonValue& v, kit::JsonSource src) {
  return chart_types::read_f32_or_null(v, src, kRecordNaN);
}

// Takes exactly four numbers. The length is checked before any element is read, so the loop can
// index up to 3 freely, and the first element that fails ends the read with its own error.
std::expected<std::array<double, 4>, kit::JsonError> read_four(const kit::JsonValue& v, kit::JsonSource src) {
  constexpr std::string_view kExp = "an array of length 4";
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, kExp));
  if (v.size() < 4) return std::unexpected(kit::invalid_length(v.size(), kExp));
  // Too long has a wording of its own: three elements report "an array of length 4" as expected,
  // five report "fewer elements in array".
  if (v.size() > 4) return std::unexpected(kit::invalid_length(v.size(), "fewer elements in array"));
  std::array<double, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    auto d = read_f64_or_nan(v.items()[i], src);
    if (!d) return std::unexpected(std::move(d.error()));
    out[i] = *d;
  }
  return out;
}

// Takes a span so that the fixed four presets and the free-length size lists share one writer. An
// empty span gives an empty array, not a missing member.
kit::JsonValue numbers(std::span<const double> v) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (double d : v) arr.push(kit::JsonValue(d));
  return arr;
}

// The lower bound is 1, so a stored 0 still gives one row. std::clamp needs max to be at least 1;
// a limit of 0 would be undefined behaviour.
uint64_t clamp_size(uint64_t v, uint64_t max) { return std::clamp<uint64_t>(v, 1, max); }

}  // namespace

// Any length is accepted, an empty array included. One element that does not read fails the whole
// list, so no shortened list is passed on.
std::expected<std::vector<double>, kit::JsonError> read_number_list(const kit::JsonValue& v, kit::JsonSource src) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<double> out;
  out.reserve(v.size());
  for (const auto& e : v.items()) {
    auto d = read_f64_or_nan(e, src);
    if (!d) return std::unexpected(std::move(d.error()));
    out.push_back(*d);
  }
  return out;
}

// A plain function around decode, so that field_with can take it by name for the array form of a
// record.
std::expected<std::optional<Rgba8>, kit::JsonError> read_color_override(const kit::JsonValue& v, kit::JsonSource src) {
  return kit::decode<std::optional<Rgba8>>(v, src);
}

// An unset colour is still written, as an empty JsonValue, so its key stays in the record. A set
// one becomes its components in order, for example {255, 200, 0, 30} as [255, 200, 0, 30].
kit::JsonValue color_override_value(const std::optional<Rgba8>& c) {
  if (!c) return kit::JsonValue();
  kit::JsonValue arr = kit::JsonValue::array();
  for (uint8_t x : *c) arr.push(kit::JsonValue(x));
  return arr;
}

// The bound is applied on use and the field itself is left alone: levels of 0 counts as 1 here,
// and anything above kMaxBookLevels as kMaxBookLevels, while a save writes the stored number back
// unchanged.
uint64_t PersistedOrderBookSettings::effective_levels() const { return clamp_size(levels, kMaxBookLevels); }
uint64_t PersistedTapeSettings::effective_max_rows() const { return clamp_size(max_rows, kMaxTapeRows); }
uint64_t PersistedDomState::effective_rows_per_side() const { return clamp_size(rows_per_side, kMaxDomRowsPerSide); }

std::expected<PersistedOrderBookSettings, kit::JsonError> orderbook_settings_from_value(const kit::JsonValue& v,
                                                                                       kit::JsonSource src) {
  // Checked ahead of the RecordReader so that a bare number or string is reported with this
  // "struct ..." wording.
  if (!v.is_object() && !v.is_array())
    return std::unexpected(kit::invalid_type(v, src, "struct PersistedOrderBookSettings"));
  // 21 is the number of members read below. Keep the calls in this order, which is also the
  // writer's: the array form has no keys to find a member by.
  kit::RecordReader r(v, src, "PersistedOrderBookSettings", 21);
  PersistedOrderBookSettings s;
  s.levels = r.field<uint64_t>("levels");
  s.decimals = r.field<uint8_t>("decimals");
  s.show_depth_chart = r.field<bool>("show_depth_chart");
  s.show_cumulative_col = r.field<bool>("show_cumulative_col");
  s.show_imbalance_bar = r.field<bool>("show_imbalance_bar");
  s.show_spread_row = r.field<bool>("show_spread_row");
  s.show_per_level_imbalance = r.field<bool>("show_per_level_imbalance");
  s.highlight_large_size = r.field_with("highlight_large_size", read_f64_or_nan);
  s.default_qty = r.field_with("default_qty", read_f64_or_nan);
  // In the object form a record without qty_presets keeps the presets the struct was constructed
  // with, which is why s.qty_presets is passed as its own fallback. The array form gives no
  // fallback.
  if (r.array_form()) s.qty_presets = r.field_with("qty_presets", read_four);
  else s.qty_presets = r.field_with_or("qty_presets", s.qty_presets, read_four);
  s.click_to_trade = r.field<bool>("click_to_trade");
  s.footer_market_order = r.field<bool>("footer_market_order");
  s.footer_tif_idx = r.field<uint8_t>("footer_tif_idx");
  s.heatmap_normal_alpha = r.field_with("heatmap_normal_alpha", f32);
  s.heatmap_large_alpha = r.field_with("heatmap_large_alpha", f32);
  s.imbalance_bar_alpha = r.field_with("imbalance_bar_alpha", f32);
  // The overrides may be left out only where members have keys; in the array form each is read as
  // a member that holds its place.
  if (r.array_form()) {
    s.bid_color_override = r.field_with("bid_color_override", read_color_override);
    s.ask_color_override = r.field_with("ask_color_override", read_color_override);
    s.large_color_override = r.field_with("large_color_override", read_color_override);
  } else {
    s.bid_color_override = r.optional_field<Rgba8>("bid_color_override");
    s.ask_color_override = r.optional_field<Rgba8>("ask_color_override");
    s.large_color_override = r.optional_field<Rgba8>("large_color_override");
  }
  // Both grouping members have fallbacks, so a record without them still reads, with a group size
  // of 0 and no custom sizes.
  s.group_size = r.field_with_or("group_size", 0.0, read_f64_or_nan);
  s.custom_group_sizes = r.field_with_or("custom_group_sizes", std::vector<double>{}, read_number_list);
  // The field calls return plain values, so a failure shows only here. Until this check passes, s
  // may hold values that were not really read and must not be used.
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// Writes the object form only, so a record read from an array is an object after the next save.
// Members that took a fallback are written out like the rest.
kit::JsonValue orderbook_settings_to_value(const PersistedOrderBookSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("levels", s.levels);
  o.set("decimals", s.decimals);
  o.set("show_depth_chart", s.show_depth_chart);
  o.set("show_cumulative_col", s.show_cumulative_col);
  o.set("show_imbalance_bar", s.show_imbalance_bar);
  o.set("show_spread_row", s.show_spread_row);
  o.set("show_per_level_imbalance", s.show_per_level_imbalance);
  // Doubles go through put_f64 and floats through put_f32, matching the width each is read with;
  // changing a member's type means changing both sides.
  kit::put_f64(o, "highlight_large_size", s.highlight_large_size);
  kit::put_f64(o, "default_qty", s.default_qty);
  o.set("qty_presets", numbers(s.qty_presets));
  o.set("click_to_trade", s.click_to_trade);
  o.set("footer_market_order", s.footer_market_order);
  o.set("footer_tif_idx", s.footer_tif_idx);
  kit::put_f32(o, "heatmap_normal_alpha", s.heatmap_normal_alpha);
  kit::put_f32(o, "heatmap_large_alpha", s.heatmap_large_alpha);
  kit::put_f32(o, "imbalance_bar_alpha", s.imbalance_bar_alpha);
  o.set("bid_color_override", color_override_value(s.bid_color_override));
  o.set("ask_color_override", color_override_value(s.ask_color_override));
  o.set("large_color_override", color_override_value(s.large_color_override));
  kit::put_f64(o, "group_size", s.group_size);
  o.set("custom_group_sizes", numbers(s.custom_group_sizes));
  return o;
}

std::expected<PersistedTapeSettings, kit::JsonError> tape_settings_from_value(const kit::JsonValue& v,
                                                                             kit::JsonSource src) {
  // The count covers the 11 members below, the three colours included.
  kit::RecordReader r(v, src, "PersistedTapeSettings", 11);
  PersistedTapeSettings s;
  s.max_rows = r.field<uint64_t>("max_rows");
  s.show_usd_value = r.field<bool>("show_usd_value");
  s.show_badge_col = r.field<bool>("show_badge_col");
  s.show_time_col = r.field<bool>("show_time_col");
  // Both multipliers can come out as NaN from a stored null, so code that compares a trade against
  // them has to expect that.
  s.whale_multiplier = r.field_with("whale_multiplier", f32);
  s.small_multiplier = r.field_with("small_multiplier", f32);
  s.whale_row_alpha = r.field<uint8_t>("whale_row_alpha");
  s.large_row_alpha = r.field<uint8_t>("large_row_alpha");
  s.buy_color_override = r.optional_field<Rgba8>("buy_color_override");
  s.sell_color_override = r.optional_field<Rgba8>("sell_color_override");
  s.whale_color_override = r.optional_field<Rgba8>("whale_color_override");
  // One check covers all 11 members: a single failure gives up the record, and no partly read
  // settings are returned.
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// The keys must match those in tape_settings_from_value letter for letter, or a saved value would
// not be found on the next read.
kit::JsonValue tape_settings_to_value(const PersistedTapeSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("max_rows", s.max_rows);
  o.set("show_usd_value", s.show_usd_value);
  o.set("show_badge_col", s.show_badge_col);
  o.set("show_time_col", s.show_time_col);
  kit::put_f32(o, "whale_multiplier", s.whale_multiplier);
  kit::put_f32(o, "small_multiplier", s.small_multiplier);
  o.set("whale_row_alpha", s.whale_row_alpha);
  o.set("large_row_alpha", s.large_row_alpha);
  o.set("buy_color_override", color_override_value(s.buy_color_override));
  o.set("sell_color_override", color_override_value(s.sell_color_override));
  o.set("whale_color_override", color_override_value(s.whale_color_override));
  return o;
}

std::expected<PersistedDomState, kit::JsonError> dom_settings_from_value(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "PersistedDomState", 14);
  PersistedDomState s;
  s.tick_size = r.field_with("tick_size", read_f64_or_nan);
  s.default_qty = r.field_with("default_qty", read_f64_or_nan);
  // Taken as stored, even when 0 or very large; effective_rows_per_side() brings it into range.
  s.rows_per_side = r.field<uint64_t>("rows_per_side");
  s.show_own_column = r.field<bool>("show_own_column");
  s.bar_alpha = r.field<uint8_t>("bar_alpha");
  // The one list in this record, and it has a fallback: without the member the list is empty, and
  // the next save writes it as an empty array.
  s.custom_tick_sizes = r.field_with_or("custom_tick_sizes", std::vector<double>{}, read_number_list);
  s.bid_bar_override = r.optional_field<Rgba8>("bid_bar_override");
  s.ask_bar_override = r.optional_field<Rgba8>("ask_bar_override");
  s.buy_cell_override = r.optional_field<Rgba8>("buy_cell_override");
  s.sell_cell_override = r.optional_field<Rgba8>("sell_cell_override");
  s.last_trade_override = r.optional_field<Rgba8>("last_trade_override");
  s.best_bid_text_override = r.optional_field<Rgba8>("best_bid_text_override");
  s.best_ask_text_override = r.optional_field<Rgba8>("best_ask_text_override");
  s.spread_band_override = r.optional_field<Rgba8>("spread_band_override");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// The eight overrides are written even when unset, so the object has the same 14 keys whatever the
// user has chosen.
kit::JsonValue dom_settings_to_value(const PersistedDomState& s) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_f64(o, "tick_size", s.tick_size);
  kit::put_f64(o, "default_qty", s.default_qty);
  o.set("rows_per_side", s.rows_per_side);
  o.set("show_own_column", s.show_own_column);
  o.set("bar_alpha", s.bar_alpha);
  o.set("custom_tick_sizes", numbers(s.custom_tick_sizes));
  o.set("bid_bar_override", color_override_value(s.bid_bar_override));
  o.set("ask_bar_override", color_override_value(s.ask_bar_override));
  o.set("buy_cell_override", color_override_value(s.buy_cell_override));
  o.set("sell_cell_override", color_override_value(s.sell_cell_override));
  o.set("last_trade_override", color_override_value(s.last_trade_override));
  o.set("best_bid_text_override", color_override_value(s.best_bid_text_override));
  o.set("best_ask_text_override", color_override_value(s.best_ask_text_override));
  o.set("spread_band_override", color_override_value(s.spread_band_override));
  return o;
}

std::expected<PersistedWatchlistSettings, kit::JsonError> watchlist_settings_from_value(const kit::JsonValue& v,
                                                                                       kit::JsonSource src) {
  if (!v.is_object() && !v.is_array())
    return std::unexpected(kit::invalid_type(v, src, "struct PersistedWatchlistSettings"));
  kit::RecordReader r(v, src, "PersistedWatchlistSettings", 8);
  PersistedWatchlistSettings s;
  s.show_exchange_label = r.field<bool>("show_exchange_label");
  s.show_change_strip = r.field<bool>("show_change_strip");
  // A null height becomes 36 and not the NaN that f32 would give, so the row keeps a usable
  // height; the next save then stores 36.
  s.row_height = r.field_with("row_height", [](const kit::JsonValue& e, kit::JsonSource es) {
    return chart_types::read_f32_or_null(e, es, 36.0f);
  });
  s.show_hover_tooltip = r.field<bool>("show_hover_tooltip");
  // The same split as in the order book record: optional by key in an object, held by place in an
  // array.
  if (r.array_form()) {
    s.up_color_override = r.field_with("up_color_override", read_color_override);
    s.down_color_override = r.field_with("down_color_override", read_color_override);
  } else {
    s.up_color_override = r.optional_field<Rgba8>("up_color_override");
    s.down_color_override = r.optional_field<Rgba8>("down_color_override");
  }
  // Null falls back to 5 for the same reason as row_height.
  s.strip_max_pct = r.field_with("strip_max_pct", [](const kit::JsonValue& e, kit::JsonSource es) {
    return chart_types::read_f32_or_null(e, es, 5.0f);
  });
  s.strip_max_alpha = r.field<uint8_t>("strip_max_alpha");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

// Together with watchlist_settings_from_value this replaces a null row_height or strip_max_pct by
// its fallback number, so normalizing a record can change what is stored.
kit::JsonValue watchlist_settings_to_value(const PersistedWatchlistSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("show_exchange_label", s.show_exchange_label);
  o.set("show_change_strip", s.show_change_strip);
  kit::put_f32(o, "row_height", s.row_height);
  o.set("show_hover_tooltip", s.show_hover_tooltip);
  o.set("up_color_override", color_override_value(s.up_color_override));
  o.set("down_color_override", color_override_value(s.down_color_override));
  kit::put_f32(o, "strip_max_pct", s.strip_max_pct);
  o.set("strip_max_alpha", s.strip_max_alpha);
  return o;
}

}  // namespace korvane::state
