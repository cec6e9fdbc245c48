/*
 * Pins the exact JSON text that the chart_json helpers produce by putting members into one object
 * and comparing the printed result, so key order, replacement and null handling are checked
 * together.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {
namespace {

using kit::JsonValue;

TEST(ChartJson, KeyOrderReplaceAndChartType) {
  JsonValue o = JsonValue::object();
  json_map_put_chart_type(o, ChartType::Heatmap);
  kit::put_str(o, "name", "first");
  kit::put_str(o, "name", "second");
  EXPECT_EQ(kit::to_json_text(o), R"({"chart_type":"Heatmap","name":"second"})");
  json_map_put_chart_type(o, ChartType::Candlestick);
  EXPECT_EQ(kit::to_json_text(o), R"({"chart_type":"Candlestick","name":"second"})");
}

TEST(ChartJson, Panes) {
  JsonValue o = JsonValue::object();
  // The second pane has a NaN height. JSON has no form for NaN, so it prints as null while the
  // pane and its id stay in the list.
  const std::vector<IndicatorPaneState> panes{{3, 0.25f}, {7, std::nanf("")}};
  json_map_put_indicator_panes(o, "panes", panes);
  json_map_put_indicator_panes(o, "none", {});
  // Members print in key order, not in the order they were put: none was added after panes yet
  // comes first, and height comes before id.
  EXPECT_EQ(kit::to_json_text(o), R"({"none":[],"panes":[{"height":0.25,"id":3},{"height":null,"id":7}]})");
}

struct Fail {
  std::string why;
};

TEST(ChartJson, NestedWritersLeaveKeyOutOnError) {
  JsonValue o = JsonValue::object();
  const std::vector<int> indicators{1, 2};
  // The callback's own error type must reach the caller unchanged, and the key must stay out of
  // the object, which the null find below confirms.
  auto bad = json_map_put_seq(o, "drawings", indicators, [](const std::vector<int>&) -> std::expected<JsonValue, Fail> {
    return std::unexpected(Fail{"drawing"});
  });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().why, "drawing");
  auto empty =
      json_map_put_seq(o, "shapes", std::vector<int>{},
                       [](const std::vector<int>&) -> std::expected<JsonValue, Fail> { return JsonValue::array(); });
  EXPECT_TRUE(empty);
  EXPECT_EQ(o.find("drawings"), nullptr);
  EXPECT_EQ(kit::to_json_text(*o.find("shapes")), "[]");
  EXPECT_EQ(chart_type_name(ChartType::Renko), "Renko");
}

}  // namespace
}  // namespace korvane::chart_types
