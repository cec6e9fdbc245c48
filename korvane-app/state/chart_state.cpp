#include "korvane-app/state/chart_state.h"

#include <bit>
#include <charconv>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/names.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/siphash.h"

namespace korvane::state {

namespace {

constexpr std::array<std::string_view, 10> kChartTypeNames = {
    "Candlestick", "OhlcBars", "HeikinAshi", "Line", "Area", "Baseline", "Histogram", "Renko", "Footprint", "Heatmap"};

// null is how the writer stores a non-finite float; it reads back as the field's default.
auto f32_field(float fallback) {
  return [fallback](const kit::JsonValue& v, kit::JsonSource src) {
    return chart_types::read_f32_or_null(v, src, fallback);
  };
}

std::expected<chart_types::IndicatorPaneState, kit::JsonError> read_pane(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "IndicatorPaneState", 2);
  chart_types::IndicatorPaneState p;
  p.id = r.field<uint32_t>("id");
  p.height = r.field_with("height", f32_field(0.0f));
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return p;
}

std::expected<std::vector<drawing::Shape>, kit::JsonError> read_shapes(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_shape_list(v);
}
std::expected<drawing::DrawingsPerSymbol, kit::JsonError> read_store(const kit::JsonValue& v, kit::JsonSource) {
  return drawing::read_drawings_per_symbol(v);
}

template <class T, class F>
std::expected<std::vector<T>, kit::JsonError> read_list(const kit::JsonValue& v, kit::JsonSource src, F&& read) {
  if (!v.is_array()) return std::unexpected(kit::invalid_type(v, src, "a sequence"));
  std::vector<T> out;
  out.reserve(v.size());
  for (const auto& e : v.items()) {
    auto r = read(e, src);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(std::move(*r));
  }
  return out;
}

}  // namespace

std::expected<SyncOptions, kit::JsonError> deserialize_sync_options(const kit::JsonValue& v, kit::JsonSource src) {
  kit::RecordReader r(v, src, "SyncOptions", 6);
  SyncOptions s;
  s.symbol = r.field<bool>("symbol");
  s.timeframe = r.field<bool>("timeframe");
  s.crosshair = r.field<bool>("crosshair");
  s.viewport = r.field<bool>("viewport");
  s.drawings = r.field<bool>("drawings");
  s.indicators = r.field<bool>("indicators");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

kit::JsonValue sync_options_to_value(const SyncOptions& s) {
  kit::JsonValue obj = kit::JsonValue::object();
  obj.set("symbol", s.symbol);
  obj.set("viewport", s.viewport);
  obj.set("crosshair", s.crosshair);
  obj.set("drawings", s.drawings);
  obj.set("indicators", s.indicators);
  obj.set("timeframe", s.timeframe);
  return obj;
}

std::expected<chart_types::ChartType, kit::JsonError> read_chart_type_value(const kit::JsonValue& v,
                                                                            kit::JsonSource src) {
  return chart_types::read_unit_enum_as<chart_types::ChartType>(v, src, kChartTypeNames);
}

std::expected<std::vector<chart_types::IndicatorPaneState>, kit::JsonError> read_indicator_pane_state(
    const kit::JsonValue& v, kit::JsonSource src) {
  return read_list<chart_types::IndicatorPaneState>(v, src, read_pane);
}

std::expected<std::vector<market::Timeframe>, kit::JsonError> read_timeframe_list(const kit::JsonValue& v,
                                                                                  kit::JsonSource src) {
  return read_list<market::Timeframe>(v, src, timeframe_from_value);
}

std::expected<PersistedChartState, kit::JsonError> persisted_chart_state_from_value(const kit::JsonValue& v,
                                                                                    kit::JsonSource src) {
  if (!v.is_object() && !v.is_array()) return std::unexpected(kit::invalid_type(v, src, "struct PersistedChartState"));
  kit::RecordReader r(v, src, "PersistedChartState", 48);
  PersistedChartState s;
  s.symbol = r.field<std::string>("symbol");
  s.timeframe = r.field_with("timeframe", timeframe_from_value);
  s.chart_type = static_cast<uint8_t>(r.field_with("chart_type", read_chart_type_value));
  s.renko_params = r.field<chart_types::RenkoParams>("renko_params");
  s.layout.indicators = r.field_with_or("indicators", std::vector<ChartIndicator>{}, read_chart_indicator_list);
  s.layout.indicator_panes =
      r.field_with_or("indicator_panes", std::vector<chart_types::IndicatorPaneState>{}, read_indicator_pane_state);
  s.layout.next_indicator_id = r.field_or<uint32_t>("next_indicator_id", 1);
  s.layout.next_pane_id = r.field_or<uint32_t>("next_indicator_pane_id", 1);
  s.osc_pane_h = r.field_with_or("osc_pane_h", 0.0f, f32_field(0.0f));
  s.layout.active_template_name = r.field_or<std::optional<std::string>>("active_template_name", std::nullopt);
  s.drawings = r.field_with_or("drawings", std::vector<drawing::Shape>{}, read_shapes);
  s.drawings_timestamps =
      r.field_with_or("drawings_timestamps", std::vector<drawing::ShapeTimestamps>{}, drawing::read_shape_timestamps);
  s.drawings_per_symbol = r.field_with_or("drawings_per_symbol", drawing::DrawingsPerSymbol{}, read_store);
  s.drawings_edited_at_ms = r.field_or<int64_t>("drawings_edited_at_ms", 0);
  s.link_group = r.field_or<std::optional<uint8_t>>("link_group", std::nullopt);
  s.sync_options = r.field_with("sync_options", deserialize_sync_options);
  s.show_price_line = r.field_or("show_price_line", true);
  s.show_price_label = r.field_or("show_price_label", true);
  s.show_grid = r.field_or("show_grid", true);
  s.show_legend = r.field_or("show_legend", true);
  s.show_crosshair = r.field_or("show_crosshair", true);
  s.show_x_axis = r.field_or("show_x_axis", true);
  s.show_y_axis = r.field_or("show_y_axis", true);
  s.show_trade_history = r.field_or("show_trade_history", false);
  s.show_volume = r.field_or("show_volume", false);
  s.auto_scroll = r.field_or("auto_scroll", true);
  s.auto_scale = r.field_or("auto_scale", true);
  s.visible_count = r.field_or<uint64_t>("visible_count", 0);
  s.vol_pane_h = r.field_with_or("vol_pane_h", 80.0f, f32_field(80.0f));
  s.footprint_settings = r.field<chart_types::FootprintSettings>("footprint_settings");
  s.footprint_tick_size = r.field_with_or("footprint_tick_size", 10.0f, f32_field(10.0f));
  s.vpvr_enabled = r.field_or("vpvr_enabled", false);
  s.vpvr_settings = r.field<chart_types::VpvrSettings>("vpvr_settings");
  s.vpvr_show_advanced = r.field_or("vpvr_show_advanced", false);
  s.heatmap_settings = r.field<chart_types::HeatmapSettings>("heatmap_settings");
  s.sweep_settings = r.field_or("sweep_settings", chart_types::SweepDetectorConfig{});
  s.sweep_show = r.field_or("sweep_show", true);
  s.tpo_enabled = r.field_or("tpo_enabled", false);
  s.tpo_settings = r.field<chart_types::TpoSettings>("tpo_settings");
  s.tpo_show_advanced = r.field_or("tpo_show_advanced", false);
  s.settings_tab = r.field_or<uint8_t>("settings_tab", 0);
  s.fp_settings_sub_tab = r.field_or<uint8_t>("fp_settings_sub_tab", 0);
  s.vpvr_settings_sub_tab = r.field_or<uint8_t>("vpvr_settings_sub_tab", 0);
  s.heatmap_settings_sub_tab = r.field_or<uint8_t>("heatmap_settings_sub_tab", 0);
  s.tpo_settings_sub_tab = r.field_or<uint8_t>("tpo_settings_sub_tab", 0);
  s.indicator_tab = r.field_or<uint8_t>("indicator_tab", 0);
  s.indicator_settings_tab = r.field_or<uint8_t>("indicator_settings_tab", 0);
  s.custom_timeframes = r.field_with_or("custom_timeframes", std::vector<market::Timeframe>{}, read_timeframe_list);
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

std::expected<PersistedChartState, kit::JsonError> json_decode(std::type_identity<PersistedChartState>,
                                                               const kit::JsonValue& v, kit::JsonSource src) {
  return persisted_chart_state_from_value(v, src);
}

std::expected<kit::JsonValue, kit::JsonError> persisted_chart_state_to_value(const PersistedChartState& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("symbol", s.symbol);
  o.set("timeframe", timeframe_to_value(s.timeframe));
  chart_types::json_map_put_chart_type(o, static_cast<chart_types::ChartType>(s.chart_type));
  o.set("renko_params", chart_types::renko_params_to_value(s.renko_params));
  o.set("indicators", chart_indicator_list_to_value(s.layout.indicators));
  chart_types::json_map_put_indicator_panes(o, "indicator_panes", s.layout.indicator_panes);
  o.set("next_indicator_id", s.layout.next_indicator_id);
  o.set("next_indicator_pane_id", s.layout.next_pane_id);
  kit::put_f32(o, "osc_pane_h", s.osc_pane_h);
  kit::put_opt_str(o, "active_template_name", s.layout.active_template_name);
  auto drawings = drawing::drawings_to_value(s.drawings);
  if (!drawings) return std::unexpected(std::move(drawings.error()));
  o.set("drawings", std::move(*drawings));
  o.set("drawings_timestamps", drawing::shape_timestamps_to_value(s.drawings_timestamps));
  if (auto ok = drawing::json_map_put_drawings_per_symbol(o, s.drawings_per_symbol); !ok)
    return std::unexpected(std::move(ok.error()));
  o.set("drawings_edited_at_ms", s.drawings_edited_at_ms);
  o.set("link_group", s.link_group ? kit::JsonValue(*s.link_group) : kit::JsonValue());
  o.set("sync_options", sync_options_to_value(s.sync_options));
  o.set("show_price_line", s.show_price_line);
  o.set("show_price_label", s.show_price_label);
  o.set("show_grid", s.show_grid);
  o.set("show_legend", s.show_legend);
  o.set("show_crosshair", s.show_crosshair);
  o.set("show_x_axis", s.show_x_axis);
  o.set("show_y_axis", s.show_y_axis);
  o.set("show_trade_history", s.show_trade_history);
  o.set("show_volume", s.show_volume);
  o.set("auto_scroll", s.auto_scroll);
  o.set("auto_scale", s.auto_scale);
  o.set("visible_count", s.visible_count);
  kit::put_f32(o, "vol_pane_h", s.vol_pane_h);
  o.set("footprint_settings", chart_types::footprint_settings_to_value(s.footprint_settings));
  kit::put_f32(o, "footprint_tick_size", s.footprint_tick_size);
  o.set("vpvr_enabled", s.vpvr_enabled);
  o.set("vpvr_settings", chart_types::vpvr_settings_to_value(s.vpvr_settings));
  o.set("vpvr_show_advanced", s.vpvr_show_advanced);
  o.set("heatmap_settings", chart_types::heatmap_settings_to_value(s.heatmap_settings));
  o.set("sweep_settings", chart_types::sweep_detector_config_to_value(s.sweep_settings));
  o.set("sweep_show", s.sweep_show);
  o.set("tpo_enabled", s.tpo_enabled);
  o.set("tpo_settings", chart_types::tpo_settings_to_value(s.tpo_settings));
  o.set("tpo_show_advanced", s.tpo_show_advanced);
  o.set("settings_tab", s.settings_tab);
  o.set("fp_settings_sub_tab", s.fp_settings_sub_tab);
  o.set("vpvr_settings_sub_tab", s.vpvr_settings_sub_tab);
  o.set("heatmap_settings_sub_tab", s.heatmap_settings_sub_tab);
  o.set("tpo_settings_sub_tab", s.tpo_settings_sub_tab);
  o.set("indicator_tab", s.indicator_tab);
  o.set("indicator_settings_tab", s.indicator_settings_tab);
  kit::JsonValue tfs = kit::JsonValue::array();
  for (const auto& tf : s.custom_timeframes) tfs.push(timeframe_to_value(tf));
  o.set("custom_timeframes", std::move(tfs));
  return o;
}

uint64_t drawings_content_hash(std::span<const drawing::Shape> shapes) {
  auto v = drawing::drawings_to_value(shapes);
  kit::SipHasher13 hasher;
  if (v) hasher.write_str(kit::to_json_text(*v));
  return hasher.finish();
}

std::string chart_id_key(uint32_t id) { return std::to_string(id); }

std::optional<uint32_t> parse_chart_id_key(std::string_view key) {
  // Written without sign or leading zeros, but "+12" and "007" are ids too.
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  if (key.empty() || key.front() < '0' || key.front() > '9') return std::nullopt;
  uint32_t id = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (ec != std::errc{} || end != key.data() + key.size()) return std::nullopt;
  return id;
}

std::expected<ChartStateMap, kit::JsonError> read_chart_state_map(const kit::JsonValue& v, kit::JsonSource src) {
  return read_kept_map<PersistedChartState>(
      v, src,
      [](const std::string& key, const kit::JsonValue& e,
         kit::JsonSource s) -> std::expected<PersistedChartState, kit::JsonError> {
        if (!parse_chart_id_key(key)) return std::unexpected(kit::JsonError{"invalid chart id `" + key + "`", {}});
        if (!e.is_object()) return std::unexpected(kit::invalid_type(e, s, "struct PersistedChartState"));
        return persisted_chart_state_from_value(e, s);
      });
}

kit::JsonValue chart_state_map_to_value(const ChartStateMap& map, std::vector<std::string>* failed) {
  kit::JsonValue obj = kit::JsonValue::object();
  for (const auto& [key, s] : map.set_aside) obj.set(key, s.raw);
  for (const auto& [key, state] : map.entries) {
    auto v = persisted_chart_state_to_value(state);
    if (v)
      obj.set(key, std::move(*v));
    else if (failed)
      failed->push_back(key + ": " + v.error().to_string());
  }
  return obj;
}

bool same_stored_form(const PersistedChartState& a, const PersistedChartState& b) {
  return static_cast<const ChartViewRecord&>(a) == b && static_cast<const ChartSettingsRecord&>(a) == b &&
         std::bit_cast<uint32_t>(a.osc_pane_h) == std::bit_cast<uint32_t>(b.osc_pane_h) && a.drawings == b.drawings &&
         drawing::same_timestamps(a.drawings_timestamps, b.drawings_timestamps) &&
         a.drawings_per_symbol == b.drawings_per_symbol && a.drawings_edited_at_ms == b.drawings_edited_at_ms &&
         a.show_volume == b.show_volume && a.auto_scale == b.auto_scale && a.visible_count == b.visible_count;
}

}  // namespace korvane::state
