#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/drawing/value_fields.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

TEST(ValueFields, NumbersAreWidenedOrNull) {
  kit::JsonValue obj = kit::JsonValue::object();
  value_field_f32(obj, "half", 0.5f);
  value_field_f32(obj, "tenth", 0.1f);
  value_field_f32(obj, "inf", std::numeric_limits<float>::infinity());
  value_field_f64(obj, "nan", std::numeric_limits<double>::quiet_NaN());
  value_field_string(obj, "s", "x");
  value_field_bool(obj, "s", true);  // a repeated key keeps the second value
  EXPECT_EQ(kit::to_json_text(obj), R"({"half":0.5,"inf":null,"nan":null,"s":true,"tenth":0.10000000149011612})");
}

TEST(ValueFields, LineStyleAndDrawingValues) {
  LineStyle s;
  s.width = 1.5f;
  s.dash = LineDash::Dotted;
  s.show_label = false;
  s.color = {1.0f, 0.0f, std::nanf(""), 1.0f};
  EXPECT_EQ(kit::to_json_text(*line_style_to_value(s)),
            R"({"color":[1.0,0.0,null,1.0],"dash":"Dotted","show_label":false,"width":1.5})");

  HorizontalChannel ch;
  ch.top = 101.1f;
  const std::string text = kit::to_json_text(*shape_to_value(ch));
  EXPECT_TRUE(text.starts_with(R"({"HorizontalChannel":{"bottom":0.0,"id":")")) << text;
  EXPECT_NE(text.find(R"("top":101.0999984741211)"), std::string::npos) << text;

  HeadShoulders hs;
  hs.inverted = true;
  const std::string h = kit::to_json_text(*shape_to_value(hs));
  EXPECT_NE(h.find(R"("inverted":true,"points":[],)"), std::string::npos) << h;
  EXPECT_EQ(h, kit::to_json_text(*shape_to_value(hs)));
}

}  // namespace
}  // namespace korvane::drawing
