/*
 * Names the stored fields of the tape settings and ties them to the panel record. The hooks read a
 * JSON value into PersistedTapeSettings and place it in the live panel state, or take it from
 * there and write it back.
 */
#include "korvane-app/windows/tape/tape_record.h"

#include "korvane-app/windows/tape/tape_figures.h"
#include "korvane-core/chart_types/settings_values.h"
#include "korvane-core/kit/row_io.h"

KORVANE_ROW_FIELDS(korvane::windows::PersistedTapeSettings, "PersistedTapeSettings") {
  using namespace state;
  // Each column name is part of the stored form, so renaming a member must leave its string alone.
  // A multiplier that is NaN fails its comparison in tape_tier, which leaves out the Whale or the
  // Small tier.
  v(column("max_rows"), row.max_rows), v(column("show_usd_value"), row.show_usd_value),
      v(column("show_badge_col"), row.show_badge_col), v(column("show_time_col"), row.show_time_col),
      v(column("whale_multiplier"), row.whale_multiplier, F32OrNan{}),
      v(column("small_multiplier"), row.small_multiplier, F32OrNan{}),
      v(column("whale_row_alpha"), row.whale_row_alpha), v(column("large_row_alpha"), row.large_row_alpha),
      v(nullable("buy_color_override"), row.buy_color_override, ColorBytes{}),
      v(nullable("sell_color_override"), row.sell_color_override, ColorBytes{}),
      v(nullable("whale_color_override"), row.whale_color_override, ColorBytes{});
}

namespace korvane::windows {

std::expected<PersistedTapeSettings, kit::JsonError> tape_settings_from_value(const kit::JsonValue& v,
                                                                              kit::JsonSource src) {
  return kit::read_row<PersistedTapeSettings>(v, src);
}

kit::JsonValue tape_settings_to_value(const PersistedTapeSettings& s) { return kit::write_row(s); }

// Only `stored` passes through the two lambdas, so the open flag and the tab of the settings
// window are not saved.
const panels::PanelRecordHooks kTapeRecordHooks = panels::window_record_hooks<
    TapePanelState, tape_settings_from_value, tape_settings_to_value,
    [](TapePanelState& s, PersistedTapeSettings p) { apply_persisted_tape_settings(s.settings, std::move(p)); },
    [](const TapePanelState& s) -> const PersistedTapeSettings& { return s.settings.stored; }>(
    {docking::PanelKind::Tape, "tape", "tape_by_id", "TapeEntry"}, true);

}  // namespace korvane::windows
