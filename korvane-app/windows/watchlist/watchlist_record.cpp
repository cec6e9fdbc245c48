#include "korvane-app/windows/watchlist/watchlist_record.h"

#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {

std::expected<PersistedWatchlistSettings, kit::JsonError> watchlist_settings_from_value(const kit::JsonValue& v,
                                                                                        kit::JsonSource src) {
  if (!v.is_object() && !v.is_array())
    return std::unexpected(kit::invalid_type(v, src, "struct PersistedWatchlistSettings"));
  kit::RecordReader r(v, src, "PersistedWatchlistSettings", 8);
  PersistedWatchlistSettings s;
  s.show_exchange_label = r.field<bool>("show_exchange_label");
  s.show_change_strip = r.field<bool>("show_change_strip");
  s.row_height = r.field_with("row_height", [](const kit::JsonValue& e, kit::JsonSource es) {
    return chart_types::read_f32_or_null(e, es, 36.0f);
  });
  s.show_hover_tooltip = r.field<bool>("show_hover_tooltip");
  if (r.array_form()) {
    s.up_color_override = r.field_with("up_color_override", state::read_color_override);
    s.down_color_override = r.field_with("down_color_override", state::read_color_override);
  } else {
    s.up_color_override = r.optional_field<state::Rgba8>("up_color_override");
    s.down_color_override = r.optional_field<state::Rgba8>("down_color_override");
  }
  s.strip_max_pct = r.field_with("strip_max_pct", [](const kit::JsonValue& e, kit::JsonSource es) {
    return chart_types::read_f32_or_null(e, es, 5.0f);
  });
  s.strip_max_alpha = r.field<uint8_t>("strip_max_alpha");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

kit::JsonValue watchlist_settings_to_value(const PersistedWatchlistSettings& s) {
  kit::JsonValue o = kit::JsonValue::object();
  o.set("show_exchange_label", s.show_exchange_label);
  o.set("show_change_strip", s.show_change_strip);
  kit::put_f32(o, "row_height", s.row_height);
  o.set("show_hover_tooltip", s.show_hover_tooltip);
  o.set("up_color_override", state::color_override_value(s.up_color_override));
  o.set("down_color_override", state::color_override_value(s.down_color_override));
  kit::put_f32(o, "strip_max_pct", s.strip_max_pct);
  o.set("strip_max_alpha", s.strip_max_alpha);
  return o;
}

const panels::PanelRecordHooks kWatchlistRecordHooks{
    .format = {docking::PanelKind::Watchlist, "", "watchlist_by_id", "WatchlistEntry",
               state::normalized_record<watchlist_settings_from_value, watchlist_settings_to_value>},
};

}  // namespace korvane::windows
