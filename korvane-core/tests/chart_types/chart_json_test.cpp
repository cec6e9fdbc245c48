#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/footprint_settings.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::chart_types {
namespace {

using kit::JsonValue;

TEST(ChartJson, KeyOrderReplaceAndChartType) {
  JsonValue o = JsonValue::object();
  json_map_put_timeframe(o, market::TimeframeKind::H4);
  json_map_put_chart_type(o, ChartType::Heatmap);
  kit::put_str(o, "name", "first");
  kit::put_str(o, "name", "second");
  EXPECT_EQ(kit::to_json_text(o), R"({"chart_type":"Heatmap","name":"second","timeframe":"H4"})");
  json_map_put_chart_type(o, ChartType::Candlestick);
  json_map_put_timeframe(o, market::Timeframe::custom_minutes(15));
  EXPECT_EQ(kit::to_json_text(o), R"({"chart_type":"Candlestick","name":"second","timeframe":{"CustomMinutes":15}})");
}

TEST(ChartJson, PanesUuidsAndValues) {
  JsonValue o = JsonValue::object();
  const std::vector<IndicatorPaneState> panes{{3, 0.25f}, {7, std::nanf("")}};
  json_map_put_indicator_panes(o, "panes", panes);
  json_map_put_indicator_panes(o, "none", {});
  const auto id = *kit::Uuid::parse("67E55044-10B1-426F-9247-BB680E5FE0C8");
  json_map_put_uuid(o, "id", id);
  const std::vector<std::pair<kit::Uuid, std::vector<double>>> stamps{
      {id, {1.5, std::numeric_limits<double>::infinity()}}};
  json_map_put_uuid_list(o, "drawings_timestamps", stamps);
  EXPECT_EQ(kit::to_json_text(o), R"({"drawings_timestamps":[["67e55044-10b1-426f-9247-bb680e5fe0c8",[1.5,null]]],)"
                                  R"("id":"67e55044-10b1-426f-9247-bb680e5fe0c8","none":[],)"
                                  R"("panes":[{"height":0.25,"id":3},{"height":null,"id":7}]})");

  EXPECT_EQ(kit::to_json_text(world_point_to_json_value(12.25, 100.5f)), R"({"candle_idx":12.25,"price":100.5})");
  EXPECT_EQ(kit::to_json_text(world_point_to_json_value(std::numeric_limits<double>::infinity(), 1.0f)),
            R"({"candle_idx":null,"price":1.0})");
  const std::array<float, 4> c{1.0f, 0.5f, std::nanf(""), 0.2f};
  EXPECT_EQ(kit::to_json_text(color_f32x4_to_json_value(c)), "[1.0,0.5,null,0.20000000298023224]");
  std::string buf;
  write_color_f32x4_json_buffered(buf, c);
  EXPECT_EQ(buf, "[1.0,0.5,null,0.2]");
  kit::SipHasher13 a, b;
  write_color_f32x4_json(a, c);
  b.write(buf.data(), buf.size());
  EXPECT_EQ(a.finish(), b.finish());
  buf.clear();
  // The number text of every drawing writer: exponent form only for very large and very small values.
  write_color_f32x4_json_buffered(buf, {0.0f, 1e20f, -2.0f, 1e-7f});
  EXPECT_EQ(buf, "[0.0,1e20,-2.0,1e-7]");
  buf.clear();
  write_color_f32x4_json_buffered(buf, {100000.0f, 0.00001f, 1.7e12f, -0.0f});
  EXPECT_EQ(buf, "[100000.0,0.00001,1700000000000.0,-0.0]");
}

TEST(ChartJson, PrettyByteColour) {
  std::string out;
  write_color_u8x4_json_pretty(out, {255, 0, 16, 128});
  EXPECT_EQ(out, "[\n  255,\n  0,\n  16,\n  128\n]");
  out.clear();
  write_color_u8x4_json_pretty(out, {1, 2, 3, 4}, 1);
  EXPECT_EQ(out, "[\n    1,\n    2,\n    3,\n    4\n  ]");
}

struct Fail {
  std::string why;
};

TEST(ChartJson, NestedWritersLeaveKeyOutOnError) {
  JsonValue o = JsonValue::object();
  const std::vector<int> indicators{1, 2};
  auto bad = json_map_put_seq(o, "drawings", indicators, [](const std::vector<int>&) -> std::expected<JsonValue, Fail> {
    return std::unexpected(Fail{"drawing"});
  });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().why, "drawing");
  auto empty =
      json_map_put_seq(o, "shapes", std::vector<int>{},
                       [](const std::vector<int>&) -> std::expected<JsonValue, Fail> { return JsonValue::array(); });
  EXPECT_TRUE(empty);
  json_map_put_footprint_settings(o, FootprintSettings{});
  EXPECT_EQ(o.find("drawings"), nullptr);
  EXPECT_EQ(kit::to_json_text(*o.find("shapes")), "[]");
  EXPECT_EQ(kit::to_json_text(*o.find("footprint_settings")->find("candle_layout")), R"("Hidden")");
  EXPECT_EQ(chart_type_name(ChartType::Renko), "Renko");
}

}  // namespace
}  // namespace korvane::chart_types
