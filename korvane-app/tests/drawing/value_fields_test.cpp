/*
 * Checks the JSON value trees built from drawing fields, styles and shapes, and the writers that
 * give the same JSON as text without a tree. The first two tests pin the trees' compact text. The
 * last one takes the trees as the reference and compares the direct writers with their pretty text
 * at several nesting levels.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvane-app/drawing/drawing_texts.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/drawing/value_fields.h"
#include "korvane-app/tests/drawing/samples.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

TEST(ValueFields, NumbersAreWidenedOrNull) {
  kit::JsonValue obj = kit::JsonValue::object();
  value_field_f32(obj, "half", 0.5f);
  // The float is widened to a double before it is written, so the nearest float to 0.1 shows all
  // its digits, while 0.5 is exact and stays short.
  value_field_f32(obj, "tenth", 0.1f);
  value_field_f32(obj, "inf", std::numeric_limits<float>::infinity());
  value_field_f64(obj, "nan", std::numeric_limits<double>::quiet_NaN());
  value_field_string(obj, "s", "x");
  value_field_bool(obj, "s", true);  // a repeated key keeps the second value
  // Members come out ordered by name, not by insertion: "tenth" was added second and stands last.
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
  // Here "bottom" stands before "id", so name order holds inside shapes too.
  EXPECT_TRUE(text.starts_with(R"({"HorizontalChannel":{"bottom":0.0,"id":")")) << text;
  EXPECT_NE(text.find(R"("top":101.0999984741211)"), std::string::npos) << text;

  HeadShoulders hs;
  hs.inverted = true;
  const std::string h = kit::to_json_text(*shape_to_value(hs));
  EXPECT_NE(h.find(R"("inverted":true,"points":[],)"), std::string::npos) << h;
  // Building the tree a second time must give the same text.
  EXPECT_EQ(h, kit::to_json_text(*shape_to_value(hs)));
}

// Drawings, their anchor times and the per-symbol store written straight to text give the pretty
// bytes of their value trees at any nesting level: every kind, escapes, odd numbers and nulls.
TEST(ValueFields, TextsWrittenStraightAreTheValueTreesTexts) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<Shape> shapes = testing::all_samples();
  LineStyle odd;
  // Besides NaN and negative zero, these are a float near the smallest and one near the largest
  // that the type can hold.
  odd.color = {std::nanf(""), -0.0f, 1e-45f, 3.4e38f};
  odd.width = std::numeric_limits<float>::infinity();
  shapes.push_back(
      TrendLine{testing::sample_id(90), {std::nan(""), -std::numeric_limits<float>::infinity()}, {-kInf, 0.1f}, odd});
  shapes.push_back(HorizontalLine{testing::sample_id(91), 1e-7f, {}});
  const std::vector<ShapeTimestamps> times = {{testing::sample_id(1), {1.7e12, std::nan(""), -0.0, kInf, 5e-324}},
                                              {testing::sample_id(2), {}}};
  DrawingsPerSymbol store;
  // The symbols go in out of name order, one is the beginning of another, and this one needs
  // escapes. The direct writer has to put them in the order the tree gives.
  store.put("\u00e9TH \"q\"\n", {shapes, {testing::sample_id(3)}, {testing::sample_id(4)}, times});
  store.put("A", {});
  store.put("\u00e9", {{shapes.front()}, {}, {}, {}});
  // The text starts with a bracket, as it does for the direct writers below, which must append to
  // what is there and not clear it.
  auto tree = [](const kit::JsonValue& v, int level) {
    std::string out = "[";
    kit::write_json(out, v, kit::JsonStyle::Pretty, level);
    return out;
  };
  for (int level : {0, 2, 5}) {
    SCOPED_TRACE(level);
    std::string text = "[";
    write_drawings_text(text, shapes, level);
    EXPECT_EQ(text, tree(*drawings_to_value(shapes), level));
    text = "[";
    // An empty list stays "[]" at every level, with no line break or indent; the first bracket is
    // the one already in the text.
    write_drawings_text(text, {}, level);
    EXPECT_EQ(text, "[[]");
    text = "[";
    write_shape_timestamps_text(text, times, level);
    EXPECT_EQ(text, tree(shape_timestamps_to_value(times), level));
    text = "[";
    ASSERT_TRUE(write_drawings_per_symbol_text(text, store, level));
    EXPECT_EQ(text, tree(*drawings_per_symbol_to_value(store), level));
  }
}

}  // namespace
}  // namespace korvane::drawing
