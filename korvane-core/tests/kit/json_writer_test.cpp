#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_writer.h"

namespace kit = korvane::kit;

namespace {

TEST(JsonWriter, ShortestNumberText) {
  const std::pair<double, std::string_view> cases[] = {
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {120.0, "120.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1e20, "1e20"},
      {1e15, "1000000000000000.0"},
      {1.5e-7, "1.5e-7"},
      {-2.5e300, "-2.5e300"},
      {1e-300, "1e-300"},
      {0.0001, "0.0001"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (auto [d, want] : cases) EXPECT_EQ(kit::format_f64(d), want) << d;
}

TEST(JsonWriter, PutOperationsSortReplaceAndNullNonFinite) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::put_f32(o, "height", 1.5f);
  kit::put_f32(o, "height", 2.5f);
  kit::put_str(o, "symbol", "BTC");
  kit::put_str(o, "chart_type", "Candles");
  kit::put_f32(o, "nan", std::numeric_limits<float>::quiet_NaN());
  kit::put_f32(o, "neg_zero", -0.0f);
  kit::put_opt_color(o, "none", std::nullopt);
  const double qty[] = {1, 5, std::nan(""), 25};
  kit::put_f64_list(o, "qty_presets", qty);
  kit::put_i64(o, "neg", -3);
  kit::put_u64(o, "big", UINT64_MAX);
  EXPECT_EQ(kit::to_json_text(o),
            R"({"big":18446744073709551615,"chart_type":"Candles","height":2.5,"nan":null,"neg":-3,"neg_zero":-0.0,)"
            R"("none":null,"qty_presets":[1.0,5.0,null,25.0],"symbol":"BTC"})");
}

TEST(JsonWriter, PrettyFormAndEscapes) {
  kit::JsonValue o = kit::JsonValue::object();
  kit::JsonValue list = kit::JsonValue::array();
  list.push(1);
  list.push("a\"b\\c\n\x01\xC3\xA9");
  o.set("list", std::move(list));
  o.set("empty", kit::JsonValue::array());
  o.set("obj", kit::JsonValue::object());
  EXPECT_EQ(
      kit::to_json_text(o, kit::JsonStyle::Pretty),
      "{\n  \"empty\": [],\n  \"list\": [\n    1,\n    \"a\\\"b\\\\c\\n\\u0001\xC3\xA9\"\n  ],\n  \"obj\": {}\n}");
}

// The text grows ahead of the writing: escapes that outgrow the room taken for the plain
// text, deep indents and appends after earlier text must all land whole.
TEST(JsonWriter, AppendsGrowPastTheRoomTakenAhead) {
  std::string controls;
  std::string escaped = "\"";
  for (int i = 0; i < 3000; ++i) {
    const char c = static_cast<char>(i % 3 == 0 ? 1 : i % 3 == 1 ? 'x' : '\n');
    controls.push_back(c);
    escaped += c == 1 ? "\\u0001" : c == '\n' ? "\\n" : "x";
  }
  escaped += "\"";
  std::string out = "prefix:";
  kit::append_json_string(out, controls);
  EXPECT_EQ(out, "prefix:" + escaped);

  kit::JsonValue list = kit::JsonValue::array();
  list.push(controls);
  list.push(-7);
  out = "[";
  kit::write_json(out, list, kit::JsonStyle::Pretty, 200);
  const std::string indent(402, ' ');
  EXPECT_EQ(out, "[[\n" + indent + escaped + ",\n" + indent + "-7\n" + std::string(400, ' ') + "]");
}

TEST(JsonWriter, ParsedObjectsComeOutSortedAndRoundTrip) {
  const std::string_view text = R"({"z": [1, -2, 0.5, "x", null, true], "a": {"k": 1e300, "b": 2}, "a": 3})";
  auto v = kit::parse_json(text);
  ASSERT_TRUE(v);
  const std::string once = kit::to_json_text(*v);
  EXPECT_EQ(once, R"({"a":3,"z":[1,-2,0.5,"x",null,true]})");
  EXPECT_EQ(kit::to_json_text(*kit::parse_json(once)), once);
}

// What a value tree drops (the earlier members of a repeated key, the digits of a number beyond
// the double range) is kept as source text, whichever way the tree is made; it is written only
// for a value marked to keep it, and building on the container lets it go.
TEST(JsonWriter, KeptSourceTextWrittenForMarkedValues) {
  const struct {
    std::string_view text, tree;
  } cases[] = {
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"([1,-2.5e400])", R"([1,-1e400])"},
      {R"({"b":{"x":1,"x":[7e999]},"c":3})", R"({"b":{"x":[1e400]},"c":3})"},
  };
  for (const auto& c : cases) {
    auto members = kit::parse_json_members_as_trees("{\"m\": " + std::string(c.text) + "}");
    auto doc = kit::parse_json(c.text);
    ASSERT_TRUE(members && doc) << c.text;
    bool out_of_range = false;
    for (kit::JsonValue v :
         {kit::take_tree_member(std::move(members->items()[0]), out_of_range), std::move(*doc).to_tree()}) {
      EXPECT_EQ(kit::to_json_text(v), c.tree) << c.text;
      v.write_source_texts();
      EXPECT_EQ(kit::to_json_text(v), c.text);
      // A copy keeps the text and the mark, the value copied from them both.
      const kit::JsonValue copy = v;
      EXPECT_EQ(kit::to_json_text(copy), c.text);
      // Building on it: the tree form again.
      if (v.is_array()) {
        v.push(kit::JsonValue(5));
        EXPECT_EQ(kit::to_json_text(v), std::string(c.tree.substr(0, c.tree.size() - 1)) + ",5]");
      }
      EXPECT_EQ(kit::to_json_text(copy), c.text);
    }
  }
}

}  // namespace
