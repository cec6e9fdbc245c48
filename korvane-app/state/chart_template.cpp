#include "korvane-app/state/chart_template.h"

#include <spdlog/logger.h>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/state/names.h"
#include "korvane-core/kit/log.h"

namespace korvane::state {

namespace {

template <class T, class F>
std::optional<kit::JsonError> read_into(T& field, const kit::JsonValue& v, kit::JsonSource src, F&& read) {
  auto r = read(v, src);
  if (!r) return std::move(r.error());
  field = std::move(*r);
  return std::nullopt;
}

}  // namespace

std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_value(const kit::JsonValue& v,
                                                                           kit::JsonSource src) {
  if (!v.is_object()) return std::unexpected(kit::invalid_type(v, src, "struct IndicatorTemplate"));
  IndicatorTemplate t;
  bool has_id = false;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string& key = v.keys()[i];
    const kit::JsonValue& m = v.items()[i];
    std::optional<kit::JsonError> err;
    if (key == "id") {
      err = read_into(t.id, m, src, kit::decode<kit::Uuid>);
      has_id = true;
    } else if (key == "name") {
      err = read_into(t.name, m, src, kit::decode<std::string>);
    } else if (key == "indicators") {
      err = read_into(t.indicators, m, src, [](const kit::JsonValue& e, kit::JsonSource s) {
        return read_kept_list<ChartIndicator>(e, s, read_chart_indicator);
      });
      for (size_t k = 0; !err && k < t.indicators.set_aside.size(); ++k)
        kit::logger("korvane_app::app")
            ->warn(
                "chart template: keeping an indicator this build can't parse (likely a newer indicator type from "
                "a different client): {}",
                t.indicators.set_aside[k].error);
    } else if (key == "panes") {
      err = read_into(t.panes, m, src, read_indicator_pane_state);
    } else if (key == "timeframe") {
      err = read_into(t.timeframe, m, src, timeframe_from_value);
    } else if (key == "chart_type") {
      err = read_into(t.chart_type, m, src, read_chart_type_value);
    } else if (key == "renko_params") {
      err = read_into(t.renko_params, m, src, kit::decode<chart_types::RenkoParams>);
    } else if (key == "tpo_enabled") {
      err = read_into(t.tpo_enabled, m, src, kit::decode<bool>);
    } else if (key == "tpo_settings") {
      err = read_into(t.tpo_settings, m, src, kit::decode<chart_types::TpoSettings>);
    } else if (key == "vpvr_enabled") {
      err = read_into(t.vpvr_enabled, m, src, kit::decode<bool>);
    } else if (key == "vpvr_settings") {
      err = read_into(t.vpvr_settings, m, src, kit::decode<chart_types::VpvrSettings>);
    } else if (key == "footprint_settings") {
      err = read_into(t.footprint_settings, m, src, kit::decode<chart_types::FootprintSettings>);
    } else if (key == "heatmap_settings") {
      err = read_into(t.heatmap_settings, m, src, kit::decode<chart_types::HeatmapSettings>);
    } else if (key == "drawings") {
      err = read_into(t.drawings, m, src,
                      [](const kit::JsonValue& e, kit::JsonSource) { return drawing::read_shape_list(e); });
    } else if (key == "drawings_timestamps") {
      err = read_into(t.drawings_timestamps, m, src, drawing::read_shape_timestamps);
    } else if (key == "chart_colors") {
      if (!m.is_null())
        err = read_into(t.chart_colors, m, src,
                        [](const kit::JsonValue& e, kit::JsonSource) { return ui::persisted_theme_from_value(e); });
    } else {
      t.extra.insert_or_assign(key, m);
    }
    if (err) return std::unexpected(std::move(*err));
  }
  if (!has_id) t.id = kit::Uuid::v4();
  return t;
}

std::expected<kit::JsonValue, kit::JsonError> chart_template_to_value(const IndicatorTemplate& t, bool with_identity) {
  kit::JsonValue o = kit::JsonValue::object();
  for (const auto& [key, value] : t.extra) o.set(key, value);
  if (with_identity) {
    o.set("id", t.id.to_string());
    o.set("name", t.name);
  }
  o.set("indicators", write_kept_list(t.indicators, serialize_indicator_template));
  chart_types::json_map_put_indicator_panes(o, "panes", t.panes);
  o.set("timeframe", timeframe_to_value(t.timeframe));
  chart_types::json_map_put_chart_type(o, t.chart_type);
  o.set("renko_params", chart_types::renko_params_to_value(t.renko_params));
  o.set("tpo_enabled", t.tpo_enabled);
  o.set("tpo_settings", chart_types::tpo_settings_to_value(t.tpo_settings));
  o.set("vpvr_enabled", t.vpvr_enabled);
  o.set("vpvr_settings", chart_types::vpvr_settings_to_value(t.vpvr_settings));
  o.set("footprint_settings", chart_types::footprint_settings_to_value(t.footprint_settings));
  o.set("heatmap_settings", chart_types::heatmap_settings_to_value(t.heatmap_settings));
  auto drawings = drawing::drawings_to_value(t.drawings);
  if (!drawings) return std::unexpected(std::move(drawings.error()));
  o.set("drawings", std::move(*drawings));
  o.set("drawings_timestamps", drawing::shape_timestamps_to_value(t.drawings_timestamps));
  o.set("chart_colors", t.chart_colors ? ui::persisted_theme_to_value(*t.chart_colors) : kit::JsonValue());
  return o;
}

std::expected<IndicatorTemplate, kit::JsonError> chart_template_from_row(const kit::Uuid& id, std::string_view name,
                                                                         const kit::JsonValue& payload) {
  kit::JsonValue obj = payload.is_object() ? payload : kit::JsonValue::object();
  obj.set("id", id.to_string());
  obj.set("name", name);
  return chart_template_from_value(obj);
}

}  // namespace korvane::state
