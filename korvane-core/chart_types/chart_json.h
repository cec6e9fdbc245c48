// JSON pieces of chart templates and persisted chart states: the chart type and indicator panes,
// plus the field writers the record writers share. Objects are
// kit::JsonValue objects, which keep keys in byte order (a repeated key keeps the last value).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-core/kit/json_value.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/kit/uuid.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::chart_types {

enum class ChartType : std::uint8_t {
  Candlestick = 0,
  OhlcBars = 1,
  HeikinAshi = 2,
  Line = 3,
  Area = 4,
  Baseline = 5,
  Histogram = 6,
  Renko = 7,
  Footprint = 8,
  Heatmap = 9,
};

std::string_view chart_type_name(ChartType t);
// Whether a chart type as stored (its number) is `t`.
constexpr bool is_chart_type(std::uint8_t stored, ChartType t) { return stored == static_cast<std::uint8_t>(t); }

struct IndicatorPaneState {
  std::uint32_t id = 0;
  float height = 0.0f;
  friend bool operator==(const IndicatorPaneState&, const IndicatorPaneState&) = default;
};

// String and flag fields use kit::put_str / kit::put_bool.
void json_map_put_chart_type(kit::JsonValue& obj, ChartType t);  // "chart_type"
void json_map_put_indicator_panes(kit::JsonValue& obj, std::string_view key, std::span<const IndicatorPaneState> panes);

// key: the array that to_value(drawings) builds (std::expected<kit::JsonValue, E>); on error
// the key is left out and the error returned.
template <class Drawings, class ToValue>
auto json_map_put_seq(kit::JsonValue& obj, std::string_view key, const Drawings& drawings, ToValue&& to_value)
    -> std::expected<void, typename std::invoke_result_t<ToValue, const Drawings&>::error_type> {
  auto v = to_value(drawings);
  if (!v) return std::unexpected(std::move(v.error()));
  obj.set(key, std::move(*v));
  return {};
}

}  // namespace korvane::chart_types
