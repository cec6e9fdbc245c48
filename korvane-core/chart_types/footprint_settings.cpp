/*
 * Converts footprint settings to and from JSON through one field list that names each column,
 * binds it to a struct member and, where needed, picks a codec. Enumerations travel by name,
 * colours as four-channel records and floats through a range-checked codec. The two functions at
 * the end hand a whole record to the kit's row writer and reader, so a column's name and form are
 * decided in the list alone.
 */
#include "korvane-core/chart_types/footprint_settings.h"

#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/row_codecs.h"

namespace cht = korvane::chart_types;

// A threshold or width the writer stored as null reads back as its default; one beyond the
// float range does not read.
KORVANE_ROW_FIELDS(cht::FootprintSettings, "FootprintSettings") {
  using Color = cht::StudyColorField<"FpColor">;
  using F32 = korvane::kit::F32InRange;
  // The list holds 26 columns in the struct's member order, the length of the array form, so
  // adding or dropping one changes how long a stored array must be. The four float members are the
  // lenient ones.
  v(column("render_mode"), row.render_mode, cht::ProfileModeField{}),
      v(column("scale_grading"), row.scale_grading, cht::ScaleGradingField{}),
      v(lenient("threshold_filter"), row.threshold_filter, F32{}),
      v(column("skip_grade_filtered"), row.skip_grade_filtered), v(column("hide_text"), row.hide_text),
      v(column("buy_color"), row.buy_color, Color{}), v(column("sell_color"), row.sell_color, Color{}),
      v(column("enable_gradient"), row.enable_gradient), v(column("show_summary_overlay"), row.show_summary_overlay),
      v(column("poc_enabled"), row.poc_enabled), v(column("poc_color"), row.poc_color, Color{}),
      v(column("poc_show_outline"), row.poc_show_outline), v(lenient("poc_thickness"), row.poc_thickness, F32{}),
      v(column("imbalance_enabled"), row.imbalance_enabled),
      v(column("imbalance_buy_color"), row.imbalance_buy_color, Color{}),
      v(column("imbalance_sell_color"), row.imbalance_sell_color, Color{}),
      v(column("imbalance_skip_zeros"), row.imbalance_skip_zeros),
      v(column("imbalance_show_outline"), row.imbalance_show_outline),
      v(column("imbalance_color_text"), row.imbalance_color_text),
      v(lenient("imbalance_ratio"), row.imbalance_ratio, F32{}),
      v(lenient("imbalance_threshold_filter"), row.imbalance_threshold_filter, F32{}),
      v(column("stacked_imbalances"), row.stacked_imbalances), v(column("show_candles"), row.show_candles),
      v(column("candle_bull_color"), row.candle_bull_color, Color{}),
      v(column("candle_bear_color"), row.candle_bear_color, Color{}),
      v(column("candle_layout"), row.candle_layout, cht::CandleLayoutField{});
}

namespace korvane::chart_types {

// Passes the record on as it is, with no clamping of ratios or widths first.
kit::JsonValue footprint_settings_to_value(const FootprintSettings& s) { return kit::write_row(s); }

std::expected<FootprintSettings, kit::JsonError> deserialize_footprint_settings(const kit::JsonValue& v,
                                                                                kit::JsonSource src) {
  // A failed read comes back as the error, never as a partly filled record.
  return kit::read_record<FootprintSettings>(v, src);
}

}  // namespace korvane::chart_types
