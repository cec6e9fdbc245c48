// Hit testing, handles, moving and the magnet, as tables over screen points.
#include <gtest/gtest.h>

#include "korvane-app/drawing/editing.h"
#include "korvane-app/drawing/magnet.h"
#include "korvane-app/tests/drawing/exact_view.h"

namespace korvane::drawing {
namespace {

ChartViewport edit_view() { return testing::exact_view(); }
// Takes a bar index and a price, so the tables can name chart positions. One bar or one price unit
// is 8 points, which turns small offsets into pixel distances.
ScreenPoint pt(double i, float p) { return testing::exact_point(i, p); }

// One id can serve all the table cases because each is tested in a state that holds a single
// shape.
const ShapeId kA = ShapeId::v4();
const LineStyle kL{};
const ShapeStyle kS{};

struct HitCase {
  const char* name;
  Shape shape;
  ScreenPoint near;  // hits the body
  ScreenPoint far;   // hits nothing
};

TEST(Editing, BodyHitsNearAndFar) {
  const ChartViewport v = edit_view();
  // Near and far points sit close to the edge of the hit range where they can. A horizontal line
  // is hit 11 points away but not 13, a text point 17 but not 19, and a rectangle one bar outside
  // its side but not one and a half. A triangle is hit on its edges and not in its middle, while a
  // rotated rectangle is also hit inside. Cyclic lines reach 10 + 3 * 5 = 25, plus one bar.
  const std::vector<HitCase> cases = {
      {"trend", TrendLine{kA, {10, 40}, {20, 60}, kL}, pt(15, 50), pt(15, 30)},
      {"extended beyond anchors", ExtendedLine{kA, {10, 40}, {20, 40}, kL}, pt(12, 40.5f), pt(30, 40)},
      {"hline", HorizontalLine{kA, 40, kL}, {700, 1024 - 8 * 40 - 11}, {700, 1024 - 8 * 40 - 13}},
      {"vline", VerticalLine{kA, 10, kL}, {8 * 10 + 4 + 11, 100}, {8 * 10 + 4 + 13, 100}},
      {"hchannel inside", HorizontalChannel{kA, 60, 40, kL}, pt(3, 50), pt(3, 20)},
      {"price range any bar", PriceRange{kA, 60, 40, kS}, pt(90, 50), pt(90, 61)},
      {"date range any price", DateRange{kA, 10, 20, kS}, pt(21, 1), pt(22, 1)},
      {"rectangle margin", Rectangle{kA, {10, 40}, {20, 60}, kS}, pt(9, 50), pt(8.5, 50)},
      {"poly line", DisjointAngle{kA, {{10, 40}, {20, 60}, {30, 40}}, kL}, pt(25, 50), pt(20, 40)},
      {"triangle edge", Triangle{kA, {10, 40}, {20, 60}, {30, 40}, kS}, pt(20, 40), pt(20, 50)},
      {"text point",
       TextLabel{kA, {10, 40}, "x", 12, {}},
       {8 * 10 + 4 + 17, 1024 - 8 * 40},
       {8 * 10 + 4 + 19, 1024 - 8 * 40}},
      {"flag", Flag{kA, 10, 40, {}, "f"}, pt(10, 41), pt(10, 43)},
      {"anchored note column", AnchoredNote{kA, 10, "n", kS}, {8 * 10 + 4 + 18, 5}, {8 * 10 + 4 + 19, 5}},
      {"long position margin", LongPosition{kA, 100, 95, 110, 10, 20, kS}, pt(15, 94.95f), pt(15, 94.8f)},
      {"cyclic lines span", CyclicLines{kA, 10, 5, 3, kL}, pt(26, 1), pt(26.5, 1)},
      {"ellipse box", Ellipse{kA, {20, 50}, 4.0, 5.0f, kS}, pt(25, 55), pt(25.5, 55)},
      {"liquidity", LiquidityLevel{kA, 40, 10, 20, Side::Buy, kL}, pt(15, 41), pt(25, 40)},
      {"power of three", PowerOfThree{kA, {10, 40}, {20, 60}, {30, 40}, kS}, pt(25, 50), pt(20, 40)},
      {"rotated rect inside", RotatedRectangle{kA, {10, 40}, {20, 60}, 0.0f, kS}, pt(15, 50), pt(30, 50)},
      {"highlighter wide",
       Highlighter{kA, {{10, 40}, {20, 40}}, {}, {}, 20.0f},
       {8 * 15 + 4, 1024 - 8 * 40 - 23},
       {8 * 15 + 4, 1024 - 8 * 40 - 25}},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingState st;
    st.shapes = {c.shape};
    EXPECT_EQ(hit_test_shape_bodies(st, pointer_to_world(c.near, {0, 0}, v), {0, 0}, v), kA);
    EXPECT_FALSE(hit_test_shape_bodies(st, pointer_to_world(c.far, {0, 0}, v), {0, 0}, v));
    // The same near point must now miss, since a hidden drawing can't be picked.
    st.hidden_ids.insert(kA);
    EXPECT_FALSE(hit_test_shape_bodies(st, pointer_to_world(c.near, {0, 0}, v), {0, 0}, v));
  }
}

TEST(Editing, HandlesWinOverHigherBodiesAndFirstInRangeWins) {
  const ChartViewport v = edit_view();
  const ShapeId low = ShapeId::v4(), high = ShapeId::v4();
  DrawingState st;
  // The second rectangle encloses the first and comes later in the list, so it is the one on top
  // wherever both are hit.
  st.shapes = {Rectangle{low, {10, 40}, {20, 60}, kS}, Rectangle{high, {5, 30}, {30, 70}, kS}};
  // Inside both: the later one.
  EXPECT_EQ(hit_test_shape_bodies(st, {15, 50}, {0, 0}, v), high);
  // Within 9 of the lower rectangle's first handle: that handle.
  const ScreenPoint near_handle{pt(10, 40).x + 6, pt(10, 40).y};
  // The handle lies at (84, 704) and the pointer at (90, 704), which is also inside the higher
  // rectangle's body. Handles are tested on their own, so the covered drawing can still be
  // reshaped.
  const auto h = hit_test_handles(st, near_handle, {0, 0}, v);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->id, low);
  EXPECT_EQ(h->index, 0u);
  // A horizontal line's handle is grabbed anywhere along its y.
  DrawingState hl;
  hl.shapes = {HorizontalLine{kA, 40, kL}};
  // The reach includes 9 points and ends before 10. The x of 3 shows that the distance is measured
  // along y alone.
  EXPECT_TRUE(hit_test_handles(hl, {3, pt(0, 40).y + 9}, {0, 0}, v));
  EXPECT_FALSE(hit_test_handles(hl, {3, pt(0, 40).y + 10}, {0, 0}, v));
}

TEST(Editing, PressDragReleaseAndLocks) {
  const ChartViewport v = edit_view();
  DrawingState st;
  st.shapes = {TrendLine{kA, {10, 40}, {20, 60}, kL}};
  // Whole drawing move: no snapping, one undo step.
  ASSERT_TRUE(drawing_pointer_pressed(st, pt(15, 50), {0, 0}, v));
  EXPECT_EQ(st.selected, kA);
  EXPECT_TRUE(drag_drawing_update(st, pt(17, 53), {0, 0}, v));
  EXPECT_TRUE(drag_drawing_update(st, pt(18, 54), {0, 0}, v));
  // The press was at (15, 50) and the last pointer at (18, 54), so both anchors move by 3 bars and
  // 4 in price. The undo below puts the shapes back, so the line is fetched again there instead of
  // through this reference.
  const auto& t = std::get<TrendLine>(st.shapes[0]);
  EXPECT_DOUBLE_EQ(t.p1.candle_idx, 13);
  EXPECT_FLOAT_EQ(t.p2.price, 64);
  EXPECT_EQ(st.undo_stack.size(), 1u);
  drawing_undo(st);
  EXPECT_DOUBLE_EQ(std::get<TrendLine>(st.shapes[0]).p1.candle_idx, 10);
  // A handle drag uses the magnet's point.
  st.drag.reset();
  ASSERT_TRUE(drawing_pointer_pressed(st, pt(20, 60), {0, 0}, v));
  st.magnet = true;
  st.snap_active = true;
  // The snap point differs from the pointer position passed below, so the result tells which of
  // the two was used.
  st.snap_point = WorldPoint{25, 70};
  EXPECT_TRUE(drag_drawing_update(st, pt(24, 69), {0, 0}, v));
  EXPECT_EQ(std::get<TrendLine>(st.shapes[0]).p2, (WorldPoint{25, 70}));
  // A press on a handle (or the body) that moves nothing adds no undo step: the first undo after it
  // takes back the last real edit.
  st = DrawingState{};
  st.shapes = {TrendLine{kA, {10, 40}, {20, 60}, kL}};
  for (const auto at : {pt(20, 60), pt(15, 50)}) {
    ASSERT_TRUE(drawing_pointer_pressed(st, at, {0, 0}, v));
    // An update that leaves the shape as it was returns false. The undo entry waits for a real
    // change, so a plain click costs no undo step.
    EXPECT_FALSE(drag_drawing_update(st, at, {0, 0}, v));
    st.drag.reset();
    EXPECT_TRUE(st.undo_stack.empty());
  }
  ASSERT_TRUE(drawing_pointer_pressed(st, pt(20, 60), {0, 0}, v));
  // A still pointer first, then two real moves: the entry is made at the first change, and it
  // holds the shape as it was at the press.
  EXPECT_FALSE(drag_drawing_update(st, pt(20, 60), {0, 0}, v));
  EXPECT_TRUE(drag_drawing_update(st, pt(22, 61), {0, 0}, v));
  EXPECT_TRUE(drag_drawing_update(st, pt(23, 62), {0, 0}, v));
  EXPECT_EQ(st.undo_stack.size(), 1u);  // one step for the whole drag
  drawing_undo(st);
  EXPECT_EQ(std::get<TrendLine>(st.shapes[0]).p2, (WorldPoint{20, 60}));
  // Locked: selected, not dragged, no undo step.
  st = DrawingState{};
  st.shapes = {TrendLine{kA, {10, 40}, {20, 60}, kL}};
  st.locked_ids.insert(kA);
  // The press still counts as handled, so the caller can tell it from a press on empty space,
  // which returns false.
  EXPECT_TRUE(drawing_pointer_pressed(st, pt(15, 50), {0, 0}, v));
  EXPECT_EQ(st.selected, kA);
  EXPECT_FALSE(st.drag);
  EXPECT_TRUE(st.undo_stack.empty());
  // Empty space clears the selection.
  EXPECT_FALSE(drawing_pointer_pressed(st, pt(80, 10), {0, 0}, v));
  EXPECT_FALSE(st.selected);
}

TEST(Editing, HandleEffectsByKind) {
  // The fields are entry 100, stop 98, target 104, then the times 10 and 30.
  Shape lp = LongPosition{kA, 100, 98, 104, 10, 30, kS};
  // Handle 0 moves the entry from 100 to 101 and carries stop and target along, so the distances
  // of 2 and 4 stay the same.
  ASSERT_TRUE(set_shape_handle(lp, 0, {12, 101}));
  // This reference sees the later edits because set_shape_handle changes the shape in place.
  auto& l = std::get<LongPosition>(lp);
  EXPECT_FLOAT_EQ(l.stop, 99);
  EXPECT_FLOAT_EQ(l.target, 105);
  ASSERT_TRUE(set_shape_handle(lp, 0, {40, 101}));
  EXPECT_DOUBLE_EQ(l.t1, 29);  // stops at t2 - 1
  // A price of 90 lies below the entry of 101, and a long target may not go there, so it stops at
  // the entry.
  ASSERT_TRUE(set_shape_handle(lp, 2, {0, 90}));
  EXPECT_FLOAT_EQ(l.target, l.entry);
  EXPECT_FALSE(set_shape_handle(lp, 4, {0, 0}));

  Shape wy = WyckoffAccumulation{kA, {10, 200}, {110, 100}, {}};
  // Setting a corner, even to where it already is, lays out the phases anew from the box. The
  // first one lies at 10 + 0.08 * 100 = 18 and 100 + 0.42 * 100 = 142.
  ASSERT_TRUE(set_shape_handle(wy, 1, {110, 100}));
  const auto& ph = std::get<WyckoffAccumulation>(wy).phases;
  ASSERT_EQ(ph.size(), 7u);
  EXPECT_EQ(ph[0].label, "PS");
  EXPECT_NEAR(ph[0].pos.candle_idx, 18, 1e-5);
  EXPECT_NEAR(ph[0].pos.price, 142, 1e-3);

  Shape gl = GannLine{kA, {0, 0}, {1, 1}, 45, kL};
  // The stored angle follows the anchors: an end straight above the start gives 90 in place of the
  // old 45.
  ASSERT_TRUE(set_shape_handle(gl, 1, {0, 2}));
  EXPECT_FLOAT_EQ(std::get<GannLine>(gl).angle, 90);

  Shape hc = HorizontalChannel{kA, 60, 40, kL};
  ASSERT_TRUE(set_shape_handle(hc, 1, {3, 70}));
  EXPECT_FLOAT_EQ(std::get<HorizontalChannel>(hc).bottom, 70);  // may cross the top
  Shape pr = PriceRange{kA, 60, 40, kS};
  // A price range has no handle to set, so the call reports false.
  EXPECT_FALSE(set_shape_handle(pr, 0, {0, 0}));
}

TEST(Editing, TranslateMovesXsAndPricesOnly) {
  Shape e = Ellipse{kA, {10, 50}, 4.0, 5.0f, kS};
  // The centre shifts while the radii, being sizes and not positions, stay. In the cases below,
  // phase positions, stop and end time count as positions and move too.
  ASSERT_TRUE(translate_shape(e, 2, 3));
  EXPECT_EQ(std::get<Ellipse>(e).center, (WorldPoint{12, 53}));
  EXPECT_DOUBLE_EQ(std::get<Ellipse>(e).rx, 4.0);
  Shape w = WyckoffDistribution{kA, {0, 10}, {10, 0}, {{"BC", {2, 9}, {}}}};
  ASSERT_TRUE(translate_shape(w, 1, 1));
  EXPECT_EQ(std::get<WyckoffDistribution>(w).phases[0].pos, (WorldPoint{3, 10}));
  Shape lp = LongPosition{kA, 100, 98, 104, 10, 30, kS};
  ASSERT_TRUE(translate_shape(lp, 5, 1));
  EXPECT_FLOAT_EQ(std::get<LongPosition>(lp).stop, 99);
  EXPECT_DOUBLE_EQ(std::get<LongPosition>(lp).t2, 35);
}

TEST(Magnet, SnapsOnlyNearABarOfTheSeries) {
  ChartViewport v = edit_view();  // 8 points per price unit
  std::vector<std::int64_t> time(500);
  std::vector<float> open(500, 50), high(500, 60), low(500, 40), close(500, 55);
  // At 8 points per unit, the 10 point reach is 1.25 in price. Raising this high to 61 puts it 8
  // points from the first test point.
  high[7] = 61;
  open[3] = 52;
  close[3] = 53;
  const SeriesColumns s{time, open, high, low, close};
  struct Case {
    WorldPoint w;
    bool snapped;
    WorldPoint to;
  };
  const Case cases[] = {
      {{7.4, 60.0f}, true, {7, 61}},         // high 8 points away
      {{7.4, 70.0f}, false, {7.4, 70}},      // all values beyond 10 points
      {{7.7, 55.5f}, true, {8, 55}},         // tests bar 8
      {{3.2, 52.5f}, true, {3, 52}},         // open and close equally near: the open
      {{499.5, 55.0f}, true, {499, 55}},     // within the series
      {{520.3, 55.0f}, false, {520.3, 55}},  // far past the last bar: no snap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w.candle_idx);
    // A snap takes over both the bar's index and its price. Without one the point comes back
    // unchanged, so callers can use r.point either way.
    const MagnetResult r = magnet_snap(c.w, s, v);
    EXPECT_EQ(r.snapped, c.snapped);
    EXPECT_EQ(r.point, c.to);
  }
  EXPECT_FALSE(magnet_snap({1, 1}, SeriesColumns{}, v).snapped);
}

TEST(Magnet, DefaultPositionBox) {
  ChartViewport v = edit_view();
  v.price_min = 90;
  v.price_max = 110;
  v.visible_count = 100;
  // The visible range is 20, so the stop lies 5% of it below the entry of 100 and the target 10%
  // above. The box is 20 bars wide with 100 bars in view.
  const auto l = std::get<LongPosition>(default_position_shape(false, {10, 100}, v, {}));
  EXPECT_FLOAT_EQ(l.stop, 99);
  EXPECT_FLOAT_EQ(l.target, 102);
  EXPECT_DOUBLE_EQ(l.t2, 30);
  v.visible_count = 40;
  // A fifth of 40 bars would be 8, yet the box is 15 wide, so it does not become too narrow when
  // zoomed in.
  EXPECT_DOUBLE_EQ(std::get<LongPosition>(default_position_shape(false, {10, 100}, v, {})).t2, 25);
  v.price_min = v.price_max = 100;
  // A flat price range would put stop and target on the entry, so small distances of 0.09 and 0.18
  // are used instead. For a short, the stop is above and the target below.
  const auto s = std::get<ShortPosition>(default_position_shape(true, {10, 100}, v, {}));
  EXPECT_NEAR(s.stop, 100.09f, 1e-4);
  EXPECT_NEAR(s.target, 99.82f, 1e-4);
}

}  // namespace
}  // namespace korvane::drawing
