/*
 * Writes the chart type as its name and the indicator panes as an array of objects into a JSON
 * object supplied by the caller.
 */
#include "korvane-core/chart_types/chart_json.h"

#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {

namespace {
// Indexed by the number of the ChartType, so the order must follow the enum.
constexpr std::array<std::string_view, 10> kChartTypes{
    "Candlestick", "OhlcBars", "HeikinAshi", "Line", "Area", "Baseline", "Histogram", "Renko", "Footprint", "Heatmap"};
}  // namespace

std::string_view chart_type_name(ChartType t) {
  // A number past the table, such as 10, gives "Candlestick".
  const auto i = static_cast<std::size_t>(t);
  return i < kChartTypes.size() ? kChartTypes[i] : kChartTypes[0];
}

void json_map_put_chart_type(kit::JsonValue& obj, ChartType t) { kit::put_str(obj, "chart_type", chart_type_name(t)); }

void json_map_put_indicator_panes(kit::JsonValue& obj, std::string_view key,
                                  std::span<const IndicatorPaneState> panes) {
  // Keeps the order of the panes; with no panes the key still gets an empty array.
  kit::JsonValue arr = kit::JsonValue::array();
  for (const IndicatorPaneState& p : panes) {
    kit::JsonValue o = kit::JsonValue::object();
    kit::put_f32(o, "height", p.height);
    kit::put_u32(o, "id", p.id);
    arr.push(std::move(o));
  }
  obj.set(key, std::move(arr));
}

}  // namespace korvane::chart_types
