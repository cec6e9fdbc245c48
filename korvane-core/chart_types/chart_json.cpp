#include "korvane-core/chart_types/chart_json.h"

#include <cmath>

#include "korvane-core/kit/json_nlohmann.h"
#include "korvane-core/kit/json_writer.h"
#include "korvane-core/kit/number_text.h"

#include <nlohmann/json.hpp>

namespace korvane::chart_types {

namespace {
constexpr std::array<std::string_view, 10> kChartTypes{
    "Candlestick", "OhlcBars", "HeikinAshi", "Line", "Area", "Baseline", "Histogram", "Renko", "Footprint", "Heatmap"};

std::string color_f32x4_text(const std::array<float, 4>& c) {
  std::string out = "[";
  for (std::size_t i = 0; i < 4; ++i) {
    if (i) out += ',';
    if (std::isfinite(c[i]))
      kit::append_f32_shortest(out, c[i]);
    else
      out += "null";
  }
  out += ']';
  return out;
}
}  // namespace

std::string_view chart_type_name(ChartType t) {
  const auto i = static_cast<std::size_t>(t);
  return i < kChartTypes.size() ? kChartTypes[i] : kChartTypes[0];
}

void json_map_put_uuid(kit::JsonValue& obj, std::string_view key, const kit::Uuid& id) {
  kit::put_str(obj, key, id.to_string());
}

void json_map_put_timeframe(kit::JsonValue& obj, market::Timeframe tf) {
  obj.set("timeframe", kit::from_nlohmann(market::timeframe_to_json_value(tf)));
}

void json_map_put_chart_type(kit::JsonValue& obj, ChartType t) { kit::put_str(obj, "chart_type", chart_type_name(t)); }

void json_map_put_indicator_panes(kit::JsonValue& obj, std::string_view key,
                                  std::span<const IndicatorPaneState> panes) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (const IndicatorPaneState& p : panes) {
    kit::JsonValue o = kit::JsonValue::object();
    kit::put_f32(o, "height", p.height);
    kit::put_u32(o, "id", p.id);
    arr.push(std::move(o));
  }
  obj.set(key, std::move(arr));
}

void json_map_put_uuid_list(kit::JsonValue& obj, std::string_view key,
                            std::span<const std::pair<kit::Uuid, std::vector<double>>> items) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (const auto& [id, nums] : items) {
    kit::JsonValue pair = kit::JsonValue::array();
    pair.push(kit::JsonValue(id.to_string()));
    kit::JsonValue list = kit::JsonValue::array();
    for (double d : nums) list.push(kit::JsonValue(d));
    pair.push(std::move(list));
    arr.push(std::move(pair));
  }
  obj.set(key, std::move(arr));
}

kit::JsonValue world_point_to_json_value(double candle_idx, float price) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_f64(o, "candle_idx", candle_idx);
  kit::put_f32(o, "price", price);
  return o;
}

kit::JsonValue color_f32x4_to_json_value(const std::array<float, 4>& c) {
  kit::JsonValue arr = kit::JsonValue::array();
  for (float f : c) arr.push(kit::JsonValue(f));
  return arr;
}

void write_color_f32x4_json(kit::SipHasher13& hasher, const std::array<float, 4>& c) {
  const std::string text = color_f32x4_text(c);
  hasher.write(text.data(), text.size());
}

void write_color_f32x4_json_buffered(std::string& out, const std::array<float, 4>& c) { out += color_f32x4_text(c); }

void write_color_u8x4_json_pretty(std::string& out, const std::array<std::uint8_t, 4>& c, int indent) {
  const std::string outer(static_cast<std::size_t>(std::max(indent, 0)) * 2, ' ');
  const std::string inner = outer + "  ";
  out += "[\n";
  for (std::size_t i = 0; i < 4; ++i) {
    out += inner;
    out += std::to_string(c[i]);
    out += i < 3 ? ",\n" : "\n";
  }
  out += outer;
  out += ']';
}

}  // namespace korvane::chart_types
