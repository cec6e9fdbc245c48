#pragma once
// One indicator on a chart as stored in chart states, templates and the cloud settings:
// the kind with its parameters (externally tagged), colour, width, pane and guides.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/indicators/indicator_kind.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::state {

struct IndicatorPaneGuides {
  bool visible = false;
  float low = 30.0f;
  float high = 70.0f;
  drawing::LineDash line_style = drawing::LineDash::Dashed;
  float line_width = 1.0f;
  friend bool operator==(const IndicatorPaneGuides&, const IndicatorPaneGuides&) = default;
};

struct ChartIndicator {
  uint32_t id = 0;
  indicators::IndicatorKind params{indicators::IndicatorKind::Vwap{}};
  std::array<uint8_t, 3> color{};  // red, green, blue
  float line_width = 1.5f;
  bool visible = true;
  bool in_pane = false;
  std::optional<uint32_t> pane_id;
  IndicatorPaneGuides pane_guides;
  friend bool operator==(const ChartIndicator&, const ChartIndicator&) = default;
};

std::expected<indicators::IndicatorKind, kit::JsonError> read_indicator_kind_value(const kit::JsonValue& v,
                                                                                   kit::JsonSource src);
// "Vwap" for kinds without parameters, {"Sma": {"period": 20}} otherwise.
kit::JsonValue indicator_kind_to_value(const indicators::IndicatorKind& k);

std::expected<IndicatorPaneGuides, kit::JsonError> read_indicator_pane_guides(const kit::JsonValue& v,
                                                                              kit::JsonSource src);
kit::JsonValue indicator_pane_guides_to_value(const IndicatorPaneGuides& g);

std::expected<ChartIndicator, kit::JsonError> read_chart_indicator(const kit::JsonValue& v, kit::JsonSource src);
std::expected<std::vector<ChartIndicator>, kit::JsonError> read_chart_indicator_list(const kit::JsonValue& v,
                                                                                     kit::JsonSource src);
// {color, id, in_pane, line_width, pane_guides, pane_id, params, visible}.
kit::JsonValue serialize_indicator_template(const ChartIndicator& ind);
kit::JsonValue chart_indicator_list_to_value(const std::vector<ChartIndicator>& list);

std::expected<ChartIndicator, kit::JsonError> json_decode(std::type_identity<ChartIndicator>, const kit::JsonValue& v,
                                                          kit::JsonSource src);

}  // namespace korvane::state
