#include "korvane-app/windows/tape/tape_record.h"

#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::windows {

uint64_t PersistedTapeSettings::effective_max_rows() const { return state::clamp_stored_size(max_rows, kMaxTapeRows); }

std::expected<PersistedTapeSettings, kit::JsonError> tape_settings_from_value(const kit::JsonValue& v,
                                                                              kit::JsonSource src) {
  kit::RecordReader r(v, src, "PersistedTapeSettings", 11);
  PersistedTapeSettings s;
  s.max_rows = r.field<uint64_t>("max_rows");
  s.show_usd_value = r.field<bool>("show_usd_value");
  s.show_badge_col = r.field<bool>("show_badge_col");
  s.show_time_col = r.field<bool>("show_time_col");
  s.whale_multiplier = r.field_with("whale_multiplier", state::read_f32_or_nan);
  s.small_multiplier = r.field_with("small_multiplier", state::read_f32_or_nan);
  s.whale_row_alpha = r.field<uint8_t>("whale_row_alpha");
  s.large_row_alpha = r.field<uint8_t>("large_row_alpha");
  s.buy_color_override = r.optional_field<state::Rgba8>("buy_color_override");
  s.sell_color_override = r.optional_field<state::Rgba8>("sell_color_override");
  s.whale_color_override = r.optional_field<state::Rgba8>("whale_color_override");
  if (auto ok = r.finish(); !ok) return std::unexpected(std::move(ok.error()));
  return s;
}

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
  o.set("buy_color_override", state::color_override_value(s.buy_color_override));
  o.set("sell_color_override", state::color_override_value(s.sell_color_override));
  o.set("whale_color_override", state::color_override_value(s.whale_color_override));
  return o;
}

const panels::PanelRecordHooks kTapeRecordHooks = panels::window_record_hooks<
    TapePanelState, tape_settings_from_value, tape_settings_to_value,
    [](TapePanelState& s, PersistedTapeSettings p) { apply_persisted_tape_settings(s.settings, std::move(p)); },
    [](const TapePanelState& s) -> const PersistedTapeSettings& { return s.settings.stored; }>(
    {docking::PanelKind::Tape, "tape", "tape_by_id", "TapeEntry"});

}  // namespace korvane::windows
