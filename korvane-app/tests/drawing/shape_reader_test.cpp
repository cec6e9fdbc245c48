// unity-build: off (file-local names shared with other sources of its target)
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "korvane-app/drawing/shape_reader.h"
#include "korvane-app/drawing/shape_text.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-app/tests/drawing/samples.h"
#include "korvane-core/kit/json_writer.h"

namespace korvane::drawing {
namespace {

// Broken JSON is reported with its text, and an empty value is returned so that the test goes on
// without reading a missing result.
kit::JsonValue parse(std::string_view text) {
  auto v = kit::parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : kit::JsonValue();
}

// Folds success and failure into one string, so a table can state either outcome in the same
// column.
std::string list_error(std::string_view text) {
  auto r = read_shape_list(parse(text));
  return r ? std::string("<ok>") : r.error().to_string();
}

// This fragment is a whole member, key included, while the point and line fragments below are bare
// values that need a key in front.
constexpr const char* kId = R"("id":"00000000-0000-4000-8000-000000000000")";
const std::string kPt = R"({"candle_idx":1,"price":2})";
const std::string kLine = R"({"color":[1,1,1,1],"width":1,"dash":"Solid","show_label":true})";

// Wraps the members in the smallest valid list: one element, an object whose single key is the
// kind.
std::string body(std::string_view kind, std::string_view members) {
  return std::string("[{\"") + std::string(kind) + "\":{" + std::string(members) + "}}]";
}

// Three routes must give the same shapes: the text writer, the value tree printed as JSON and
// parsed again, and the tree read directly. The last one never passes through printed numbers, so
// a failure in the first two alone points to printing or parsing.
TEST(ShapeReader, EveryKindRoundTripsThroughBothForms) {
  const auto samples = testing::all_samples();
  std::string text = "[";
  for (const Shape& s : samples) {
    // The text holds just the opening bracket before the first shape, so a length above 1 means
    // that a comma is due.
    if (text.size() > 1) text += ",";
    serialize_shape_to_vec(s, text);
  }
  text += "]";
  auto from_text = read_shape_list(parse(text));
  ASSERT_TRUE(from_text.has_value()) << from_text.error().to_string();
  auto value = drawings_to_value(samples);
  ASSERT_TRUE(value.has_value());
  auto from_value = read_shape_list(parse(kit::to_json_text(*value)));
  ASSERT_TRUE(from_value.has_value()) << from_value.error().to_string();
  auto from_tree = read_shape_list(*value);
  ASSERT_TRUE(from_tree.has_value()) << from_tree.error().to_string();
  ASSERT_EQ(from_text->size(), samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Sample i must be kind i; the index printed by a failure below then names the kind.
    EXPECT_EQ(shape_kind(samples[i]), static_cast<ShapeKind>(i));
    EXPECT_TRUE(same_shape((*from_text)[i], samples[i])) << i;
    EXPECT_TRUE(same_shape((*from_value)[i], samples[i])) << i;
    EXPECT_TRUE(same_shape((*from_tree)[i], samples[i])) << i;
  }
}

// A non-finite number is written as null; reading it back must not lose the chart.
TEST(ShapeReader, NullNumbersWrittenForNonFiniteValuesReadBackAsNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  HorizontalLine h;
  h.price = nan;
  // Both infinities are used as well as NaN. All three are written as null, so the sign and the
  // infinity are lost and each comes back as NaN.
  h.style.color[2] = std::numeric_limits<float>::infinity();
  h.style.width = -std::numeric_limits<float>::infinity();
  FibRetracement f;
  f.p1.candle_idx = std::numeric_limits<double>::quiet_NaN();
  f.levels = {FibLevel{nan, "x", true, {nan, 0, 0, 1}}};
  const std::vector<Shape> shapes = {h, f};
  std::string text = "[";
  serialize_shape_to_vec(shapes[0], text);
  text += ",";
  serialize_shape_to_vec(shapes[1], text);
  text += "]";
  auto back = read_shape_list(parse(text));
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  // Checked field by field, because the infinities turned into NaN and the shape no longer equals
  // the one written. The second shape held NaN alone and can be compared whole.
  const auto& h2 = std::get<HorizontalLine>((*back)[0]);
  EXPECT_TRUE(std::isnan(h2.price));
  EXPECT_TRUE(std::isnan(h2.style.color[2]));
  EXPECT_TRUE(std::isnan(h2.style.width));
  EXPECT_TRUE(same_shape((*back)[1], shapes[1]));
  auto v = drawings_to_value(shapes);
  ASSERT_TRUE(v.has_value());
  // The tree form has to be readable too; this checks that nothing is rejected, not the values.
  EXPECT_TRUE(read_shape_list(parse(kit::to_json_text(*v))).has_value());
}

TEST(ShapeReader, ListAndVariantErrors) {
  // The names in the order the message prints them. A new, renamed or moved kind must be changed
  // here as well, or the unknown variant cases fail.
  const std::string names =
      "`TrendLine`, `ExtendedLine`, `RayLine`, `HorizontalLine`, `VerticalLine`, "
      "`HorizontalChannel`, `ParallelChannel`, `RegressionChannel`, `PriceRange`, `DateRange`, "
      "`PriceDateRange`, `CrossLine`, `DisjointAngle`, `FibRetracement`, `FibExtension`, "
      "`TrendBasedFibExt`, `FibFan`, `FibArcs`, `FibWedge`, `FibSpiral`, "
      "`FibSpeedResistanceArcs`, `FibSpeedResistanceFan`, `FibTimeZones`, `TrendBasedFibTime`, "
      "`FibCircles`, `Pitchfork`, `PitchforkSchiff`, `InsidePitchfork`, `GannFan`, "
      "`GannSquare`, `GannBox`, `GannLine`, `Rectangle`, `RotatedRectangle`, `Ellipse`, "
      "`Triangle`, `ParallelLines`, `Arc`, `Curve`, `Brush`, `Highlighter`, `TextLabel`, "
      "`Note`, `CalloutBox`, `PriceLabel`, `AnchoredNote`, `ArrowUp`, `ArrowDown`, "
      "`ArrowLeft`, `ArrowRight`, `Flag`, `Sticker`, `Sign`, `Measure`, `LongPosition`, "
      "`ShortPosition`, `Forecast`, `BarsPattern`, `GhostFeed`, `CyclicLines`, `TimeCycles`, "
      "`SineWave`, `ElliottWave`, `AbcdPattern`, `XabcdPattern`, `ThreeDrives`, "
      "`HeadShoulders`, `CypherPattern`, `WyckoffAccumulation`, `WyckoffDistribution`, "
      "`WyckoffRangeBox`, `WyckoffCauseEffect`, `WyckoffReaccumulation`, "
      "`WyckoffRedistribution`, `OrderBlock`, `FairValueGap`, `BreakerBlock`, `OteZone`, "
      "`PremiumDiscount`, `LiquidityLevel`, `ChochLabel`, `BosLabel`, `PowerOfThree`, "
      "`Inducement`, `Imbalance`";
  // Rows go from the outside in: the list, the object with a single key, missing members, then the
  // type and range of single members. Unknown members are accepted, and names are case-sensitive,
  // so P1 does not count as p1. For SineWave the incomplete style comes first in the text, yet
  // amplitude is reported, since it sorts before style. Whole numbers are strict: 3.0 is refused
  // for a count, and 4294967296 is one more than 32 bits can hold.
  struct Case {
    std::string in;
    std::string error;
  } cases[] = {
      {"[]", "<ok>"},
      {"null", "invalid type: null, expected a sequence"},
      {"{}", "invalid type: map, expected a sequence"},
      {"[5]", "invalid type: integer `5`, expected string or map"},
      {R"([{"Flag":{},"Note":{}}])", "invalid value: map, expected map with a single key"},
      {"[{}]", "invalid value: map, expected map with a single key"},
      {R"(["Flag"])", "invalid type: unit variant, expected struct variant"},
      {R"([{"flag":{}}])", "unknown variant `flag`, expected one of " + names},
      {R"([{"TextLabel":null}])", "invalid type: null, expected struct variant"},
      {R"([{"TrendLine":[]}])", "invalid type: sequence, expected struct variant"},
      {body("TrendLine", ""), "missing field `id`"},
      {body("TrendLine", kId), "missing field `p1`"},
      {body("ChochLabel", kId), "missing field `pos`"},
      {body("ChochLabel", std::string(kId) + ",\"pos\":" + kPt), "missing field `bullish`"},
      {body("ChochLabel", std::string(kId) + ",\"pos\":" + kPt + R"(,"bullish":true,"zz":{"any":[null]})"), "<ok>"},
      {body("TrendLine", std::string(kId) + ",\"P1\":" + kPt + ",\"p2\":" + kPt + ",\"style\":" + kLine),
       "missing field `p1`"},
      {body("Curve", std::string(kId) + ",\"p1\":" + kPt + ",\"cp1\":" + kPt + ",\"style\":" + kLine),
       "missing field `cp2`"},
      // A bad present field wins over a missing one; of two bad ones, the lower key.
      {body("TrendLine", std::string(kId) + ",\"p1\":" + kPt + R"(,"p2":[1])"),
       "invalid length 1, expected struct WorldPoint with 2 elements"},
      {body("SineWave", std::string(R"("style":{"color":[1,1,1,1]},)") + kId + ",\"p1\":" + kPt + ",\"p2\":" + kPt +
                            R"(,"amplitude":"big")"),
       "invalid type: string \"big\", expected f32"},
      {body("GannFan", std::string(kId) + ",\"origin\":" + kPt + R"(,"scale":true,"style":)" + kLine),
       "invalid type: boolean `true`, expected f32"},
      {body("Flag", std::string(kId) + R"(,"candle_idx":12,"price":1,"color":[1,1,1,1],"text":null)"),
       "invalid type: null, expected a string"},
      {body("ElliottWave", std::string(kId) + R"(,"points":[],"labels":["1",2],"style":)" + kLine),
       "invalid type: integer `2`, expected a string"},
      {body("Highlighter", std::string(kId) + R"(,"points":[],"color":[1,1,1,1],"width":2)"), "<ok>"},
      {body("Highlighter", std::string(kId) + R"(,"points":[],"breaks":null,"color":[1,1,1,1],"width":2)"),
       "invalid type: null, expected a sequence"},
      {body("Highlighter", std::string(kId) + R"(,"points":[],"breaks":[1.0],"color":[1,1,1,1],"width":2)"),
       "invalid type: floating point `1.0`, expected usize"},
      {body("Highlighter", std::string(kId) + R"(,"points":[],"breaks":[-1],"color":[1,1,1,1],"width":2)"),
       "invalid value: integer `-1`, expected usize"},
      {body("CyclicLines", std::string(kId) + R"(,"start":0,"period":1,"count":3.0,"style":)" + kLine),
       "invalid type: floating point `3.0`, expected u32"},
      {body("CyclicLines", std::string(kId) + R"(,"start":0,"period":1,"count":4294967296,"style":)" + kLine),
       "invalid value: integer `4294967296`, expected u32"},
      {body("ArrowUp", std::string(kId) + ",\"pos\":" + kPt + R"(,"color":[1,0,0])"),
       "invalid length 3, expected an array of length 4"},
      {body("ArrowUp", std::string(kId) + ",\"pos\":" + kPt + R"(,"color":[1,0,0,1,0])"),
       "invalid length 5, expected fewer elements in array"},
      {body("ArrowUp", std::string(kId) + ",\"pos\":" + kPt + R"(,"color":{"r":1,"g":1,"b":1,"a":1})"),
       "invalid type: map, expected an array of length 4"},
      {body("XabcdPattern",
            std::string(kId) + ",\"points\":[" + kPt + "," + kPt + "," + kPt + "," + kPt + "],\"style\":" + kLine),
       "invalid length 4, expected an array of length 5"},
      {body("AbcdPattern", std::string(kId) + R"(,"points":{},"style":)" + kLine),
       "invalid type: map, expected an array of length 4"},
      {body("LiquidityLevel", std::string(kId) + R"(,"price":1,"t1":0,"t2":1,"side":"buy","style":)" + kLine),
       "unknown variant `buy`, expected `Buy` or `Sell`"},
      {body("LiquidityLevel", std::string(kId) + R"(,"price":1,"t1":0,"t2":1,"side":{"Sell":null},"style":)" + kLine),
       "<ok>"},
      {body("LiquidityLevel", std::string(kId) + R"(,"price":1,"t1":0,"t2":1,"side":5,"style":)" + kLine),
       "invalid type: integer `5`, expected string or map"},
      {body("HorizontalLine", R"("id":7,"price":1,"style":)" + kLine),
       "invalid type: integer `7`, expected a formatted UUID string"},
  };
  for (const Case& c : cases) EXPECT_EQ(list_error(c.in), c.error) << c.in;
  // The first bad drawing ends the list; later ones are never looked at.
  const std::string good = body("ChochLabel", std::string(kId) + ",\"pos\":" + kPt + R"(,"bullish":true)");
  // The brackets of the good list are cut off so that its element can be joined with two bad ones.
  // The last, a Flag of null, would give a different message, so the expected text shows that
  // reading stopped at the second.
  const std::string list = "[" + good.substr(1, good.size() - 2) + R"(,{"Nope":1},{"Flag":null}])";
  EXPECT_EQ(list_error(list), "unknown variant `Nope`, expected one of " + names);
}

TEST(ShapeReader, SubRecordFormsAndErrors) {
  // Gives the point or the error as one string. std::to_string prints six decimals, hence 5.000000
  // for 5.
  auto pt = [](std::string_view t) {
    auto r = deserialize_world_point(parse(t));
    return r ? std::string("ok ") + std::to_string(r->candle_idx) + " " + std::to_string(r->price)
             : r.error().to_string();
  };
  // A point may be an array in field order or an object with names. The array has to have the
  // exact length, and too short and too long give different messages, while an object may carry
  // extra members.
  EXPECT_EQ(pt("[5, 100]"), "ok 5.000000 100.000000");
  EXPECT_EQ(pt(R"({"candle_idx":3.5,"price":10,"x":1})"), "ok 3.500000 10.000000");
  EXPECT_EQ(pt("[1.5]"), "invalid length 1, expected struct WorldPoint with 2 elements");
  EXPECT_EQ(pt("[1.5, 2, 3]"), "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(pt(R"({"price":1})"), "missing field `candle_idx`");
  // With both members missing, the first one in field order is named.
  EXPECT_EQ(pt("{}"), "missing field `candle_idx`");
  EXPECT_EQ(pt("\"p\""), "invalid type: string \"p\", expected struct WorldPoint");
  // The largest float is about 3.4e38, so 1e39 is an error and does not become infinity.
  EXPECT_EQ(pt("[1, 1e39]"), "number out of range");
  // Losing precision is no error: 16777217 is 2^24 + 1, which a float cannot hold, and it is
  // rounded to 16777216.
  EXPECT_EQ(pt("[0, 16777217]"), "ok 0.000000 16777216.000000");

  auto style_error = [](std::string_view t) {
    auto r = read_line_style(parse(t));
    return r ? std::string("<ok>") : r.error().to_string();
  };
  EXPECT_EQ(style_error(R"({"color":[1,1,1,1],"width":1,"dash":"Solid"})"), "missing field `show_label`");
  EXPECT_EQ(style_error(R"({"color":[1,1,1,1],"width":1,"dash":"dashed","show_label":true})"),
            "unknown variant `dashed`, expected one of `Solid`, `Dashed`, `Dotted`");
  // The array form takes colour, width, dash and label in that order, and a dash may also be an
  // object with a null value. Ranges are not checked: a colour part of 7.5 and a width of -3 are
  // kept as they are.
  auto dashed = read_line_style(parse(R"([[7.5,0,0,1],-3,{"Dashed":null},false])"));
  ASSERT_TRUE(dashed.has_value());
  EXPECT_EQ(dashed->dash, LineDash::Dashed);
  EXPECT_EQ(dashed->width, -3.0f);
  EXPECT_EQ(dashed->color[0], 7.5f);

  const std::string line = R"({"color":[1,1,1,1],"width":1,"dash":"Dotted","show_label":true})";
  // Three ways to say that there is no fill: the member left out, the member set to null, and null
  // in its place in the array.
  for (const std::string& t :
       {R"({"line":)" + line + R"(,"fill_alpha":0.2})",
        R"({"line":)" + line + R"(,"fill_color":null,"fill_alpha":0.2})", "[" + line + ",null,0.2]"}) {
    auto s = read_shape_style(parse(t));
    ASSERT_TRUE(s.has_value()) << t;
    EXPECT_FALSE(s->fill_color.has_value());
    EXPECT_EQ(s->fill_alpha, 0.2f);
  }
  // In the array form the fill cannot be left out, as the position of each value decides its
  // field; a short array is an error.
  EXPECT_EQ(read_shape_style(parse("[" + line + "]")).error().to_string(),
            "invalid length 1, expected struct ShapeStyle with 3 elements");

  auto as_array = read_fib_level_list(parse(R"([[0.618,"61.8%",true,[1,1,1,1]]])"));
  auto as_object = read_fib_level_list(parse(R"([{"ratio":0.618,"label":"61.8%","visible":true,"color":[1,1,1,1]}])"));
  ASSERT_TRUE(as_array && as_object);
  // Both forms must give equal lists, so files that use either one mean the same.
  EXPECT_EQ(*as_array, *as_object);
  EXPECT_EQ((*as_array)[0].ratio, 0.618f);
  // A boolean is not taken from a number: 1 is refused, not read as true.
  EXPECT_EQ(read_fib_level_list(parse(R"([[0.5,"x",1,[1,1,1,1]]])")).error().to_string(),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_wyckoff_phase_list(parse(R"([{"label":null,"pos":[1,2],"color":[1,1,1,1]}])")).error().to_string(),
            "invalid type: null, expected a string");
  // An empty list is valid for phases, whereas the five points below are a fixed length and four
  // are refused.
  EXPECT_TRUE(read_wyckoff_phase_list(parse("[]"))->empty());
  EXPECT_EQ(read_five_world_points(parse("[[1,2],[1,2],[1,2],[1,2]]")).error().to_string(),
            "invalid length 4, expected an array of length 5");
  EXPECT_EQ(read_color_rgba(parse("[1,0,\"x\",1]")).error().to_string(), "invalid type: string \"x\", expected f32");
}

TEST(ShapeReader, IdTextForms) {
  const ShapeId want = *ShapeId::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
  // The four spellings are hyphenated, upper case without hyphens, in braces and with the urn
  // prefix. All must give the same id, so letter case and decoration have no part in comparing
  // ids.
  for (const char* id : {"67e55044-10b1-426f-9247-bb680e5fe0c8", "67E5504410B1426F9247BB680E5FE0C8",
                         "{67e55044-10b1-426f-9247-bb680e5fe0c8}", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    const std::string t = std::string(R"([{"ChochLabel":{"id":")") + id + R"(","pos":[1,2],"bullish":false}}])";
    auto r = read_shape_list(parse(t));
    ASSERT_TRUE(r.has_value()) << id;
    EXPECT_EQ(shape_id(r->at(0)), want);
  }
  auto bad = read_shape_list(parse(R"([{"ChochLabel":{"id":"xyz","pos":[1,2],"bullish":false}}])"));
  ASSERT_FALSE(bad.has_value());
  // Just the start of the message is fixed; the detail after it may change without breaking this
  // test.
  EXPECT_TRUE(bad.error().message.starts_with("UUID parsing failed: ")) << bad.error().message;
}

// A sticker stored with the icon font's private push-pin reads back as the pushpin emoji; any
// other text, the emoji itself and a text that merely holds the private glyph, is kept.
TEST(ShapeReader, StickerWithThePrivatePushPinReadsBackAsThePushpinEmoji) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\xEE\x8F\xA2", "\xF0\x9F\x93\x8C"},
      {"\xF0\x9F\x93\x8C", "\xF0\x9F\x93\x8C"},
      {"\xEE\x8F\xA2\xEE\x8F\xA2", "\xEE\x8F\xA2\xEE\x8F\xA2"},
      {"", ""},
      {"\xE2\x98\x85", "\xE2\x98\x85"},
  };
  // The stored bytes go into the JSON text unescaped, which works because no row holds a quote, a
  // backslash or a control character. A new row with one of these would need escaping first.
  for (const auto& [stored, want] : cases) {
    const std::string text =
        body("Sticker", std::string(kId) + R"(,"pos":)" + kPt + R"(,"emoji":")" + std::string(stored) + "\"");
    auto r = read_shape_list(parse(text));
    ASSERT_TRUE(r.has_value()) << r.error().to_string();
    EXPECT_EQ(std::get<Sticker>(r->at(0)).emoji, want) << text;
  }
}

TEST(ShapeReader, MemberOrderDoesNotMatterAndARepeatedKeyKeepsTheLastValue) {
  const std::string a = R"([{"ChochLabel":{"id":"00000000-0000-4000-8000-000000000000","pos":[1,2],"bullish":true}}])";
  const std::string b = R"([{"ChochLabel":{"bullish":true,"pos":[1,2],"id":"00000000-0000-4000-8000-000000000000"}}])";
  auto ra = read_shape_list(parse(a));
  auto rb = read_shape_list(parse(b));
  ASSERT_TRUE(ra && rb);
  EXPECT_TRUE(same_shape(ra->at(0), rb->at(0)));
  // The first bullish is a string and would be a type error if it were read. Success shows that an
  // earlier duplicate is discarded before its type is checked.
  const std::string dup =
      R"([{"ChochLabel":{"id":"00000000-0000-4000-8000-000000000000","pos":[1,2],"bullish":"no","bullish":false}}])";
  auto rd = read_shape_list(parse(dup));
  ASSERT_TRUE(rd.has_value()) << rd.error().to_string();
  EXPECT_FALSE(std::get<ChochLabel>(rd->at(0)).bullish);

  // The same holds for the one-member objects: a list element, a dash and a side.
  const std::string flag1 =
      R"({"id":"00000000-0000-4000-8000-000000000000","candle_idx":1,"price":2,"color":[1,1,1,1],"text":"first"})";
  const std::string flag2 =
      R"({"id":"00000000-0000-4000-8000-000000000001","candle_idx":3,"price":4,"color":[1,1,1,1],"text":"second"})";
  // A repeated Flag counts as one key, so the object still passes the single key rule and gives
  // one drawing, built from the second value.
  auto flags = read_shape_list(parse(R"([{"Flag":)" + flag1 + R"(,"Flag":)" + flag2 + "}]"));
  ASSERT_TRUE(flags.has_value()) << flags.error().to_string();
  ASSERT_EQ(flags->size(), 1u);
  EXPECT_EQ(std::get<Flag>(flags->at(0)).text, "second");
  // Here two different names remain after the duplicates are merged, so the rule is broken even
  // though the last Flag is valid.
  EXPECT_EQ(list_error(R"([{"Flag":)" + flag1 + R"(,"Note":)" + flag2 + R"(,"Flag":)" + flag2 + "}]"),
            "invalid value: map, expected map with a single key");

  auto dash = read_line_dash_value(parse(R"({"Dashed":null,"Dashed":null})"));
  ASSERT_TRUE(dash.has_value()) << dash.error().to_string();
  EXPECT_EQ(*dash, LineDash::Dashed);
  // Two different dashes are ambiguous and refused, while the same dash twice is accepted above.
  EXPECT_FALSE(read_line_dash_value(parse(R"({"Dashed":null,"Dotted":null})")));
  // The 5 belongs to the earlier Buy and is dropped; the null that remains is a valid value for a
  // side.
  auto side = read_side_value(parse(R"({"Buy":5,"Buy":null})"));
  ASSERT_TRUE(side.has_value()) << side.error().to_string();
  EXPECT_EQ(*side, Side::Buy);
}

TEST(SameShape, EveryStyleFieldCountsAndNanEqualsNan) {
  PriceRange base;
  base.style.fill_color = ColorRgba{0.1f, 0.2f, 0.3f, 1.0f};
  // The width is NaN in both shapes, so with an ordinary float comparison no two copies would ever
  // be equal and the first check would fail.
  base.style.line.width = std::numeric_limits<float>::quiet_NaN();
  const Shape a{std::in_place_type<PriceRange>, base};
  EXPECT_TRUE(same_shape(a, Shape{std::in_place_type<PriceRange>, base})) << "NaN width equals NaN width";
  // Each entry changes a single field, to a value that must differ from the one in base. Dotted
  // and the alpha of 0.25 therefore rely on the style's defaults being something else. The fill
  // colour entry needs the fill set above, as it writes through the optional.
  const std::pair<const char*, void (*)(ShapeStyle&)> changes[] = {
      {"line color", [](ShapeStyle& s) { s.line.color[2] = 0.9f; }},
      {"line width", [](ShapeStyle& s) { s.line.width = 2.0f; }},
      {"line dash", [](ShapeStyle& s) { s.line.dash = LineDash::Dotted; }},
      {"line label", [](ShapeStyle& s) { s.line.show_label = !s.line.show_label; }},
      {"no fill", [](ShapeStyle& s) { s.fill_color.reset(); }},
      {"fill color", [](ShapeStyle& s) { (*s.fill_color)[0] = 0.5f; }},
      {"fill alpha", [](ShapeStyle& s) { s.fill_alpha = 0.25f; }},
  };
  for (const auto& [what, change] : changes) {
    // A new copy of base each time, so changes do not add up and a failure names the one field
    // that was not compared.
    PriceRange other = base;
    change(other.style);
    EXPECT_FALSE(same_shape(a, Shape{std::in_place_type<PriceRange>, other})) << what;
  }
}

}  // namespace
}  // namespace korvane::drawing
