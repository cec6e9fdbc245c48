// Placing every kind from its clicks: the stored record (kind, anchors, defaults) and the
// undo and redo of placing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "korvane-app/drawing/fib.h"
#include "korvane-app/drawing/magnet.h"
#include "korvane-app/drawing/placing.h"
#include "korvane-app/tests/drawing/exact_view.h"

namespace korvane::drawing {
namespace {

// The tests click at screen points but expect world points such as (10, 40) back, so this view and
// the points from at() must convert there and back without rounding.
ChartViewport test_view() { return testing::exact_view(); }
ScreenPoint at(double i, float p) { return testing::exact_point(i, p); }

// One row of the table test: the tool, the points clicked in order and the record they must give.
struct PlaceCase {
  DrawingTool tool;
  std::vector<WorldPoint> clicks;
  bool double_click = false;  // open-ended: finished by a double-click at the last point
  // Takes the state so that the expected styles come from the defaults of the very state the shape
  // was placed in. It is called after placing, once st exists.
  std::function<Shape(const DrawingState&)> want;
};

// Every kind has its own id member, so the generic visit sets it whichever kind is held. The shape
// is taken by value; the caller's copy keeps its id.
Shape with_id(Shape s, const ShapeId& id) {
  std::visit([&](auto& x) { x.id = id; }, s);
  return s;
}

TEST(Placing, EveryKindFromItsClicks) {
  // No two points share an index or a price, so swapped anchors cannot pass unnoticed. From a to b
  // the index grows by 10 and the price by 20; the derived numbers below come from these two
  // distances.
  const WorldPoint a{10, 40}, b{20, 60}, c{30, 50}, d{40, 70}, e{50, 45};
  const ChartViewport v = test_view();
  // A placeholder: the id of a placed shape is not known here, so with_id overwrites this one
  // before the comparison.
  const ShapeId z{};
  auto L = [](const DrawingState& s) { return s.default_line_style; };
  auto S = [](const DrawingState& s) { return s.default_shape_style; };
  // Rows run in tool number order. Tools 40 and 41 have none because they are drawn as strokes,
  // which FreehandStrokesAndTheirThreshold covers.
  const std::vector<PlaceCase> cases = {
      {1,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(TrendLine{z, a, b, L(s)});
       }},
      {2,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(ExtendedLine{z, a, b, L(s)});
       }},
      {3,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(RayLine{z, a, b, L(s)});
       }},
      {4,
       {a},
       false,
       [&](auto& s) {
         return Shape(HorizontalLine{z, a.price, L(s)});
       }},
      {5,
       {a},
       false,
       [&](auto& s) {
         return Shape(VerticalLine{z, a.candle_idx, L(s)});
       }},
      {6,
       {a, b},
       false,
       [&](auto& s) {
         // Prices are stored higher first, not in click order: a at 40 is clicked first, yet 60
         // leads. The indices of the clicks are dropped.
         return Shape(HorizontalChannel{z, 60, 40, L(s)});
       }},
      {7,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(ParallelChannel{z, a, b, c, L(s)});
       }},
      {8,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(RegressionChannel{z, a, b, 2.0f, L(s)});
       }},
      {9,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(PriceRange{z, 60, 40, S(s)});
       }},
      {10,
       {a, b},
       false,
       [&](auto& s) {
         // The mirror of PriceRange: just the two indices are kept and the prices are dropped.
         return Shape(DateRange{z, 10, 20, S(s)});
       }},
      {11,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(PriceDateRange{z, a, b, S(s)});
       }},
      {12,
       {a},
       false,
       [&](auto& s) {
         return Shape(CrossLine{z, a, L(s)});
       }},
      {13,
       {a, b, c},
       true,
       [&](auto& s) {
         return Shape(DisjointAngle{z, {a, b, c}, L(s)});
       }},
      {14,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibRetracement{z, a, b, default_fib_levels(), L(s)});
       }},
      {15,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(FibExtension{z, a, b, c, L(s)});
       }},
      {16,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(TrendBasedFibExt{z, a, b, c, L(s)});
       }},
      {17,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibFan{z, a, b, default_fib_levels(), L(s)});
       }},
      {18,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibArcs{z, a, b, default_fib_levels(), L(s)});
       }},
      {19,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibWedge{z, a, b, L(s)});
       }},
      {20,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibSpiral{z, a, b, L(s)});
       }},
      {21,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibSpeedResistanceArcs{z, a, b, L(s)});
       }},
      {22,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibSpeedResistanceFan{z, a, b, L(s)});
       }},
      {23,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibTimeZones{z, a, b, L(s)});
       }},
      {24,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(TrendBasedFibTime{z, a, b, c, L(s)});
       }},
      {25,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(FibCircles{z, a, b, default_fib_levels(), L(s)});
       }},
      {26,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(Pitchfork{z, a, b, c, L(s)});
       }},
      {27,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(PitchforkSchiff{z, a, b, c, L(s)});
       }},
      {28,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(InsidePitchfork{z, a, b, c, L(s)});
       }},
      {29,
       {a, b},
       false,
       [&](auto& s) {
         // The second click survives only as the slope, price distance over index distance: (60 -
         // 40) / (20 - 10) = 2.
         return Shape(GannFan{z, a, 2.0f, L(s)});
       }},
      {30,
       {a, b},
       false,
       [&](auto& s) {
         // The second click is not stored as a point; what remains of it is the size 20, equal to
         // the price distance 60 - 40.
         return Shape(GannSquare{z, a, 20.0f, S(s)});
       }},
      {31,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(GannBox{z, a, b, S(s)});
       }},
      {32,
       {a, b},
       false,
       [&](auto& s) {
         // The angle is in degrees, from a rise of 20 over a run of 10, about 63.4. The arithmetic
         // is done in double and narrowed to float last; narrowing earlier could change the last
         // bit and fail the comparison.
         return Shape(GannLine{z, a, b, static_cast<float>(std::atan2(20.0, 10.0) * 180 / std::numbers::pi), L(s)});
       }},
      {33,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(Rectangle{z, a, b, S(s)});
       }},
      {34,
       {a, b, {15, 60}},
       false,
       [&](auto& s) {
         // The third click gives the rotation. The middle of a and b is (15, 50), so (15, 60) lies
         // straight above it, which is 90 degrees whatever the scale of the two axes.
         return Shape(RotatedRectangle{z, a, b, 90.0f, S(s)});
       }},
      {35,
       {a, b},
       false,
       [&](auto& s) {
         // The first click is the centre and the second gives the radii: 20 - 10 = 10 bars as a
         // double and 60 - 40 = 20 in price as a float.
         return Shape(Ellipse{z, a, 10.0, 20.0f, S(s)});
       }},
      {36,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(Triangle{z, a, b, c, S(s)});
       }},
      {37,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(ParallelLines{z, a, b, 2.0f, L(s)});
       }},
      {38,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(Arc{z, a, b, 0.3f, L(s)});
       }},
      {39,
       {a, b, c},
       false,
       [&](auto& s) {
         // Three clicks fill four points: the second click is stored twice, in the second place
         // and again in the last.
         return Shape(Curve{z, a, b, c, b, L(s)});
       }},
      {42,
       {a},
       false,
       [&](auto& s) {
         return Shape(TextLabel{z, a, "Text", 12.0f, L(s).color});
       }},
      {43,
       {a},
       false,
       [&](auto& s) {
         return Shape(Note{z, a, "Text", S(s)});
       }},
      {44,
       {a, b, c},
       false,
       [&](auto& s) {
         // The tool asks for three clicks, but the expected record names just the first one as its
         // position.
         return Shape(CalloutBox{z, a, "Text", S(s)});
       }},
      {45,
       {a},
       false,
       [&](auto& s) {
         // The text is the clicked price with two decimals, 40 giving 40.00, and not the default
         // text that the other text kinds take.
         return Shape(PriceLabel{z, a, "40.00", L(s).color});
       }},
      {46,
       {a},
       false,
       [&](auto& s) {
         return Shape(AnchoredNote{z, 10, "Text", S(s)});
       }},
      {47,
       {a},
       false,
       [&](auto& s) {
         return Shape(ArrowUp{z, a, L(s).color});
       }},
      {48,
       {a},
       false,
       [&](auto& s) {
         return Shape(ArrowDown{z, a, L(s).color});
       }},
      {49,
       {a},
       false,
       [&](auto& s) {
         return Shape(ArrowLeft{z, a, L(s).color});
       }},
      {50,
       {a},
       false,
       [&](auto& s) {
         return Shape(ArrowRight{z, a, L(s).color});
       }},
      {51,
       {a},
       false,
       [&](auto& s) {
         return Shape(Flag{z, 10, 40, L(s).color, "Text"});
       }},
      {52,
       {a},
       false,
       [&](auto&) {
         return Shape(Sticker{z, a, "\xF0\x9F\x93\x8C"});
       }},
      {53,
       {a},
       false,
       [&](auto& s) {
         return Shape(Sign{z, a, "Text", L(s).color});
       }},
      {54,
       {a, b},
       false,
       [&](auto&) {
         return Shape(Measure{z, a, b});
       }},
      {55, {a}, false, [&](auto& s) { return default_position_shape(false, a, v, S(s)); }},
      {56, {a}, false, [&](auto& s) { return default_position_shape(true, a, v, S(s)); }},
      {57,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(Forecast{z, {a, b}, 0.05f, L(s)});
       }},
      {58,
       {a, b, c},
       false,
       [&](auto& s) {
         // Of three clicks just the indices 10, 20 and 30 are stored; their prices have no effect
         // on the record.
         return Shape(BarsPattern{z, 10, 20, 30, L(s)});
       }},
      {59,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(GhostFeed{z, {a, b}, L(s)});
       }},
      {60,
       {a, b},
       false,
       [&](auto& s) {
         // Start 10 is the index of the first click, and period 10 is the distance 20 - 10 to the
         // second. The count of 6 does not come from the clicks.
         return Shape(CyclicLines{z, 10, 10, 6, L(s)});
       }},
      {61,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(TimeCycles{z, a, b, L(s)});
       }},
      {62,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(SineWave{z, a, b, 10.0f, L(s)});
       }},
      {63,
       {a, b, c, d, e},
       true,
       [&](auto& s) {
         return Shape(ElliottWave{z, {a, b, c, d, e}, {"1", "2", "3", "4", "5"}, L(s)});
       }},
      {64,
       {a, b, c, d},
       false,
       [&](auto& s) {
         return Shape(AbcdPattern{z, {a, b, c, d}, L(s)});
       }},
      {65,
       {a, b, c, d, e},
       false,
       [&](auto& s) {
         return Shape(XabcdPattern{z, {a, b, c, d, e}, L(s)});
       }},
      {66,
       {a, b, c},
       true,
       [&](auto& s) {
         return Shape(ThreeDrives{z, {a, b, c}, L(s)});
       }},
      {67,
       {a, b, c, d, e},
       true,
       [&](auto& s) {
         return Shape(HeadShoulders{z, {a, b, c, d, e}, false, L(s)});
       }},
      {68,
       {a, b, c, d},
       false,
       [&](auto& s) {
         // Four clicks make a record of five points; the first click is repeated to fill the fifth
         // place.
         return Shape(CypherPattern{z, {a, b, c, d, a}, L(s)});
       }},
      {69,
       {a, b},
       true,
       [&](auto&) {
         // The phases come from the same helper that placing is expected to use, so this row
         // checks the choice of helper and the order of the anchors, not where each phase lands.
         // The reaccumulation row below expects this helper too.
         return Shape(WyckoffAccumulation{z, a, b, default_accumulation_phases(a, b)});
       }},
      {70,
       {a, b},
       true,
       [&](auto&) {
         return Shape(WyckoffDistribution{z, a, b, default_distribution_phases(a, b)});
       }},
      {71,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(WyckoffRangeBox{z, a, b, S(s)});
       }},
      {72,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(WyckoffCauseEffect{z, a, b, S(s)});
       }},
      {73,
       {a, b},
       true,
       [&](auto&) {
         return Shape(WyckoffReaccumulation{z, a, b, default_accumulation_phases(a, b)});
       }},
      {74,
       {a, b},
       true,
       [&](auto&) {
         return Shape(WyckoffRedistribution{z, a, b, default_distribution_phases(a, b)});
       }},
      {75,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(OrderBlock{z, a, b, true, S(s)});
       }},
      {76,
       {b, a},
       false,
       [&](auto& s) {
         // The one row clicked downwards, from 60 to 40. It expects the flag to be false, where
         // the order block and breaker block, clicked upwards, expect true. The anchors stay in
         // click order either way.
         return Shape(FairValueGap{z, b, a, false, S(s)});
       }},
      {77,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(BreakerBlock{z, a, b, true, S(s)});
       }},
      {78,
       {a, b},
       false,
       [&](auto& s) {
         // Unlike the kinds that keep two anchors, this record is split into prices, higher first,
         // and indices, earlier first.
         return Shape(OteZone{z, 60, 40, 10, 20, S(s)});
       }},
      {79,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(PremiumDiscount{z, 60, 40, 10, 20, S(s)});
       }},
      {80,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(LiquidityLevel{z, 40, 10, 20, Side::Buy, L(s)});
       }},
      {81,
       {a},
       false,
       [&](auto&) {
         return Shape(ChochLabel{z, a, true});
       }},
      {82,
       {a},
       false,
       [&](auto&) {
         return Shape(BosLabel{z, a, true});
       }},
      {83,
       {a, b, c},
       false,
       [&](auto& s) {
         return Shape(PowerOfThree{z, a, b, c, S(s)});
       }},
      {84,
       {a},
       false,
       [&](auto&) {
         return Shape(Inducement{z, a, true});
       }},
      {85,
       {a, b},
       false,
       [&](auto& s) {
         return Shape(Imbalance{z, a, b, S(s)});
       }},
  };
  // Marks the tools that had a row, so that a newly added tool without one fails at the end of the
  // test.
  std::vector<bool> seen(kToolCount, false);
  for (const PlaceCase& pc : cases) {
    // Adds the tool number to every failure in this round, since all rows share the same
    // assertions. The cast makes it print as a number whatever integer type the tool has.
    SCOPED_TRACE(static_cast<int>(pc.tool));
    DrawingState st;
    set_active_drawing_tool(st, pc.tool);
    // Must be set before the clicks, because the last click of a fixed-count tool already builds
    // the shape and its text.
    st.default_text = "Text";
    // A kind of n points takes exactly n clicks: nothing is made before the last one.
    if (!pc.double_click)
      EXPECT_EQ(pc.clicks.size(), tool_point_count(pc.tool));
    else
      EXPECT_EQ(tool_point_count(pc.tool), kOpenEnded);
    // The check comes before the click, so with three clicks it runs after 0, 1 and 2 of them. The
    // shape made by the last click is looked at after the loop.
    for (std::size_t i = 0; i < pc.clicks.size(); ++i) {
      EXPECT_TRUE(st.shapes.empty()) << "made after " << i << " clicks";
      drawing_click_place(st, at(pc.clicks[i].candle_idx, pc.clicks[i].price), {0, 0}, v);
    }
    if (pc.double_click) {
      // The first click of the double-click places one more point, which the finish drops.
      drawing_click_place(st, at(pc.clicks.back().candle_idx, pc.clicks.back().price), {0, 0}, v);
      // For tool 13 the placed points are a, b, c, c by now; finishing must leave a, b, c.
      finish_open_placement(st);
    }
    // An assertion that stops the test, because the lines below read shapes[0]. A failure here
    // also ends the rows that follow.
    ASSERT_EQ(st.shapes.size(), 1u);
    // A finished placement leaves a clean state: back to the select tool, no pending points and
    // the new shape selected.
    EXPECT_EQ(st.tool, kSelectTool);
    EXPECT_TRUE(st.placed_points.empty());
    ASSERT_TRUE(st.selected.has_value());
    EXPECT_EQ(*st.selected, shape_id(st.shapes[0]));
    EXPECT_EQ(shape_kind(st.shapes[0]), kind_of_tool(pc.tool));
    // The new shape's own id is copied into the expected record, so the comparison covers all the
    // other fields and does not depend on how ids are made.
    const Shape want = with_id(pc.want(st), shape_id(st.shapes[0]));
    if (pc.tool == 55 || pc.tool == 56) {
      // Both sides get the same empty id, which leaves the position's anchors, sizes and style to
      // be compared.
      EXPECT_TRUE(same_shape(with_id(st.shapes[0], {}), with_id(want, {})));
    } else {
      EXPECT_TRUE(same_shape(st.shapes[0], want));
    }
    // Placing is one undo step.
    ASSERT_EQ(st.undo_stack.size(), 1u);
    // Even a kind of five clicks is undone at once: the clicks themselves must not leave entries
    // on the stack.
    drawing_undo(st);
    EXPECT_TRUE(st.shapes.empty());
    drawing_redo(st);
    EXPECT_EQ(st.shapes.size(), 1u);
    // Reached only when the stopping assertions above held, so a tool counts as covered once its
    // shape was really made.
    seen[pc.tool] = true;
  }
  // Tool 0 is left out because it has no row, and 40 and 41 because they are strokes.
  for (DrawingTool t = 1; t < kToolCount; ++t)
    if (t != 40 && t != 41) EXPECT_TRUE(seen[t]) << "no case for tool " << int(t);
}

// The click count of every tool, written out as users are told it (2 for every tool not named).
TEST(Placing, ClickCountOfEveryTool) {
  // Tool 40 is listed as open-ended while 41 is not listed at all and so expects 2, although both
  // are drawn as strokes. Tool 0 is listed with a count of 1.
  const std::vector<std::pair<std::size_t, std::vector<int>>> stated = {
      {1, {0, 4, 5, 12, 42, 43, 45, 46, 47, 48, 49, 50, 51, 52, 53, 55, 56, 81, 82, 84}},
      {3, {7, 15, 16, 24, 26, 27, 28, 34, 36, 39, 44, 58, 83}},
      {4, {64, 68}},
      {5, {65}},
      {kOpenEnded, {13, 40, 63, 66, 67, 69, 70, 73, 74}},
  };
  for (int t = 0; t < kToolCount; ++t) {
    // Starts at 2 and is replaced when a group names the tool: 65 ends as 5, while 1 stays at 2.
    // Were a tool in two groups, the later group would win.
    std::size_t want = 2;
    for (const auto& [n, tools] : stated)
      if (std::find(tools.begin(), tools.end(), t) != tools.end()) want = n;
    EXPECT_EQ(tool_point_count(static_cast<DrawingTool>(t)), want) << "tool " << t;
  }
}

TEST(Placing, FreehandStrokesAndTheirThreshold) {
  const ChartViewport v = test_view();
  for (DrawingTool tool : {DrawingTool{40}, DrawingTool{41}}) {
    DrawingState st;
    set_active_drawing_tool(st, tool);
    // Beginning a stroke takes a world point, so the pointer is converted here; appending takes
    // the screen point together with the view.
    begin_freehand_stroke(st, pointer_to_world({100, 512}, {0, 0}, v));
    append_freehand_point(st, {101.5f, 512}, {0, 0}, v);  // under 2 points: ignored
    EXPECT_EQ(st.placed_points.size(), 1u);
    // The distance is measured from the last kept point, not from the last pointer position: 102
    // is 2 away from 100 and is kept, though it is just 0.5 away from the ignored 101.5. Exactly 2
    // is enough.
    append_freehand_point(st, {102, 512}, {0, 0}, v);
    append_freehand_point(st, {120, 520}, {0, 0}, v);
    EXPECT_EQ(st.placed_points.size(), 3u);
    EXPECT_TRUE(end_freehand_stroke(st));
    ASSERT_EQ(st.shapes.size(), 1u);
    // Finishing a stroke drops back to the select tool, which is why the tool is set again before
    // the second stroke.
    EXPECT_EQ(st.tool, kSelectTool);
    if (tool == 41) EXPECT_EQ(std::get<Highlighter>(st.shapes[0]).width, 16.0f);
    // A press and release on one spot leaves nothing.
    set_active_drawing_tool(st, tool);
    begin_freehand_stroke(st, {1, 1});
    // A stroke of a single point returns false and makes no shape. The one shape counted next is
    // from the first stroke, and the pending point must be gone as well.
    EXPECT_FALSE(end_freehand_stroke(st));
    EXPECT_EQ(st.shapes.size(), 1u);
    EXPECT_TRUE(st.placed_points.empty());
  }
}

TEST(Placing, OpenEndedFinishAndEdgeCases) {
  const ChartViewport v = test_view();
  // A double-click alone keeps the tool with nothing placed.
  DrawingState st;
  set_active_drawing_tool(st, 63);
  // This is the first click of the double-click. Finishing drops its point, which leaves nothing
  // to build a shape from.
  drawing_click_place(st, at(1, 1), {0, 0}, v);
  finish_open_placement(st);
  EXPECT_EQ(st.tool, 63);
  EXPECT_TRUE(st.placed_points.empty());
  // One click then a double-click keeps both points.
  drawing_click_place(st, at(1, 1), {0, 0}, v);
  drawing_click_place(st, at(2, 2), {0, 0}, v);
  // The last point is not dropped blindly: two different points both stay here, while a, b, c, c
  // in the table test shrinks to three.
  finish_open_placement(st);
  ASSERT_EQ(st.shapes.size(), 1u);
  EXPECT_EQ(std::get<ElliottWave>(st.shapes[0]).points.size(), 2u);
  // A snapped magnet point replaces the click.
  DrawingState m;
  set_active_drawing_tool(m, 4);
  // The snap point is used with the magnet on and a snap active, so both flags are set along with
  // it. The price must then be 101.5 and not the clicked 1.
  m.magnet = true;
  m.snap_active = true;
  m.snap_point = WorldPoint{7, 101.5f};
  drawing_click_place(m, at(1, 1), {0, 0}, v);
  EXPECT_EQ(std::get<HorizontalLine>(m.shapes[0]).price, 101.5f);
  // GannFan from (10, 100) to (10.5, 103): the run is raised to one bar.
  DrawingState g;
  g.tool = 29;
  // Called directly with world points, so no screen conversion is involved. The run of 0.5 counts
  // as 1, giving 3 / 1 = 3; unraised it would be 3 / 0.5 = 6.
  create_shape_from_points(g, {{10, 100}, {10.5, 103}}, {});
  EXPECT_FLOAT_EQ(std::get<GannFan>(g.shapes[0]).scale, 3.0f);
}

TEST(Placing, PreviewByToolAndPlacedPoints) {
  const ChartViewport v = test_view();
  DrawingState st;
  set_active_drawing_tool(st, 27);  // Schiff pitchfork
  // With nothing placed, the pointer alone is one point of three, too few for this tool to show
  // anything.
  EXPECT_FALSE(preview_shape_from_points(st, {5, 5}, v));
  st.placed_points = {{1, 1}};
  // One placed point and the pointer make two points, previewed as an open line of another kind.
  EXPECT_EQ(shape_kind(*preview_shape_from_points(st, {5, 5}, v)), ShapeKind::DisjointAngle);
  st.placed_points = {{1, 1}, {2, 2}};
  // Now three points are known, but the preview is a plain Pitchfork, not the PitchforkSchiff that
  // the final click stores.
  EXPECT_EQ(shape_kind(*preview_shape_from_points(st, {5, 5}, v)), ShapeKind::Pitchfork);
  set_active_drawing_tool(st, 56);
  st.placed_points.clear();
  // A position needs one click, so the pointer alone is enough for a preview.
  EXPECT_EQ(shape_kind(*preview_shape_from_points(st, {5, 5}, v)), ShapeKind::ShortPosition);
  set_active_drawing_tool(st, 4);
  st.placed_points = {{1, 1}};
  // Tool 4 takes a single point, and one is already placed, so the pointer adds nothing to
  // preview.
  EXPECT_FALSE(preview_shape_from_points(st, {5, 5}, v));
}

}  // namespace
}  // namespace korvane::drawing
