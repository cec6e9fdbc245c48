// The drawing state's operations: undo history, delete, lock and hide, styles, texts, tools,
// and the anchor times that keep drawings on their moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/drawing/drawing_state.h"

namespace korvane::drawing {
namespace {

// A fresh id per call keeps lines of equal price distinct for selection, locking and deletion,
// which work by id.
Shape hline(float p) { return HorizontalLine{ShapeId::v4(), p, {}}; }

TEST(DrawingState, UndoHistoryIsCappedAndRedoClearedByPushes) {
  DrawingState st;
  for (int i = 0; i < 51; ++i) {
    // The shape is added before the push, so the pushes save 1, 2, ... 51 shapes. The cap drops
    // the oldest entry, the one with a single shape.
    st.shapes.push_back(hline(static_cast<float>(i)));
    push_drawing_undo(st);
  }
  EXPECT_EQ(st.undo_stack.size(), kUndoLimit);
  for (int i = 0; i < 50; ++i) drawing_undo(st);
  EXPECT_EQ(st.shapes.size(), 2u);  // what the 2nd of the 51 pushes saved
  drawing_undo(st);                 // empty stack: nothing
  EXPECT_EQ(st.shapes.size(), 2u);
  drawing_redo(st);
  // Fifty undos that changed something left 50 redo entries, and the one redo used up one of them.
  // The undo on the empty stack added none.
  EXPECT_EQ(st.redo_stack.size(), 49u);
  push_drawing_undo(st);
  EXPECT_TRUE(st.redo_stack.empty());
}

TEST(DrawingState, DeleteLockHideAndDuplicate) {
  DrawingState st;
  st.shapes = {hline(1), hline(2)};
  // The id is copied out first because the shape itself is deleted further down, while its id is
  // still needed for the checks.
  const ShapeId a = shape_id(st.shapes[0]);
  delete_selected_drawing(st);  // nothing selected: no undo entry
  EXPECT_TRUE(st.undo_stack.empty());
  toggle_drawing_locked(st, a);
  st.drag = DragWholeShape{shape_id(st.shapes[1])};
  toggle_drawing_locked(st, shape_id(st.shapes[1]));  // locking any drawing ends a drag
  EXPECT_FALSE(st.drag);
  st.selected = a;
  delete_selected_drawing(st);
  EXPECT_EQ(st.shapes.size(), 1u);
  // Deleting goes through although the drawing is locked, and takes its id out of the locked set
  // so that no stale lock stays behind.
  EXPECT_FALSE(st.locked_ids.contains(a));
  // The single entry comes from the delete: the two lock toggles before it pushed nothing.
  EXPECT_EQ(st.undo_stack.size(), 1u);
  st.hovered = shape_id(st.shapes[0]);
  toggle_drawing_hidden(st, a);  // hiding clears the hover, whichever drawing it was
  EXPECT_FALSE(st.hovered);
  const auto copy = duplicate_drawing(st, shape_id(st.shapes[0]));
  ASSERT_TRUE(copy);
  EXPECT_NE(*copy, shape_id(st.shapes[0]));
  // The copy gets its own id and goes to the end of the list, the place that wins when bodies
  // overlap in hit testing.
  EXPECT_EQ(shape_id(st.shapes.back()), *copy);
  EXPECT_FALSE(duplicate_drawing(st, ShapeId::v4()));
  // Deleting by id (object tree) is undoable like any delete.
  delete_drawing(st, *copy);
  EXPECT_EQ(st.shapes.size(), 1u);
  drawing_undo(st);
  EXPECT_EQ(st.shapes.size(), 2u);
  clear_all_drawings(st);
  EXPECT_TRUE(st.shapes.empty());
  // Counted after the first clear, which may add an entry of its own, so that the comparison
  // covers just the second one.
  const std::size_t undo = st.undo_stack.size();
  clear_all_drawings(st);  // already empty: no entry
  EXPECT_EQ(st.undo_stack.size(), undo);
}

TEST(DrawingState, StyleSettersByKindGroup) {
  Shape hl = Highlighter{ShapeId::v4(), {}, {}, {}, 16};
  // Widths have a floor of 1, so 0.5 is raised. Fill alpha is clamped to 0..1 at both ends, as 1.7
  // and -0.2 show below.
  set_shape_width(hl, 0.5f);
  EXPECT_EQ(std::get<Highlighter>(hl).width, 1.0f);
  Shape r = Rectangle{ShapeId::v4(), {}, {}, {}};
  set_shape_fill_alpha(r, 1.7f);
  EXPECT_EQ(std::get<Rectangle>(r).style.fill_alpha, 1.0f);
  set_shape_fill_alpha(r, -0.2f);
  EXPECT_EQ(std::get<Rectangle>(r).style.fill_alpha, 0.0f);
  Shape sticker = Sticker{ShapeId::v4(), {}, "x"};
  set_shape_color(sticker, {1, 0, 0, 1});  // unstyled: unchanged
  EXPECT_FALSE(shape_color(sticker));
  EXPECT_TRUE(is_line_styled(ShapeKind::LiquidityLevel));
  EXPECT_TRUE(is_filled_kind(ShapeKind::Imbalance));
  EXPECT_TRUE(is_text_kind(ShapeKind::Sign));
  EXPECT_FALSE(is_text_kind(ShapeKind::Sticker));

  DrawingState st;
  st.shapes = {TextLabel{ShapeId::v4(), {}, "t", 12, {1, 1, 1, 1}}, Rectangle{ShapeId::v4(), {}, {}, {}}};
  st.selected = shape_id(st.shapes[0]);
  st.default_line_style.color = {0, 1, 0, 1};
  // A text label has no line style, so the default line colour becomes its text colour.
  apply_style_to_selected(st);
  EXPECT_EQ(std::get<TextLabel>(st.shapes[0]).color, (ColorRgba{0, 1, 0, 1}));
  st.selected = shape_id(st.shapes[1]);
  std::get<Rectangle>(st.shapes[1]).style.fill_color = ColorRgba{1, 0, 0, 1};
  // An empty default fill means "leave the fill alone": the rectangle keeps its own red fill while
  // its outline still turns green.
  st.default_shape_style.fill_color.reset();
  apply_style_to_selected(st);
  EXPECT_EQ(std::get<Rectangle>(st.shapes[1]).style.fill_color, (ColorRgba{1, 0, 0, 1}));
  EXPECT_EQ(std::get<Rectangle>(st.shapes[1]).style.line.color, (ColorRgba{0, 1, 0, 1}));
}

TEST(DrawingState, TextsAndToolPresets) {
  DrawingState st;
  set_active_drawing_tool(st, 44);
  EXPECT_EQ(st.default_text, "Note");
  set_active_drawing_tool(st, 45);  // Price Label keeps the text
  EXPECT_EQ(st.default_text, "Note");
  EXPECT_FALSE(selected_text(st));
  set_active_drawing_tool(st, 43);
  // Three cases are kept apart here: no selection gives no text, a selected id without a drawing
  // still gives "Note", and a selected drawing that holds no editable text, such as a sticker,
  // gives none.
  st.selected = ShapeId::v4();  // a selection whose drawing is gone
  EXPECT_EQ(selected_text(st), "Note");
  st.shapes = {Sticker{ShapeId::v4(), {}, "x"}};
  st.selected = shape_id(st.shapes[0]);
  EXPECT_FALSE(selected_text(st));
  EXPECT_EQ(tool_point_count(13), kOpenEnded);
  EXPECT_EQ(tool_point_count(65), 5u);
  EXPECT_EQ(tool_point_count(36), 3u);
  EXPECT_EQ(tool_point_count(85), 2u);
  set_magnet(st, true);
  // A snap is planted by hand, since switching the magnet off must drop both the point and the
  // flag and leave no old target behind.
  st.snap_point = WorldPoint{};
  st.snap_active = true;
  set_magnet(st, false);
  EXPECT_FALSE(st.snap_point);
  EXPECT_FALSE(st.snap_active);
}

TEST(AnchorTimes, IndexAndTimeRoundTrip) {
  // One bar gives no spacing to measure, so a step of 60000 ms is used: index 2.5 is 1000 + 2.5 *
  // 60000 = 151000, and index -1 lies one step before the bar.
  const std::vector<std::int64_t> one = {1000};
  EXPECT_DOUBLE_EQ(candle_index_to_time(0, one), 1000);
  EXPECT_DOUBLE_EQ(candle_index_to_time(2.5, one), 151000);
  EXPECT_DOUBLE_EQ(candle_index_to_time(-1, one), -59000);
  EXPECT_DOUBLE_EQ(time_to_candle_index(151000, one), 2.5);
  // Bars with equal times have zero spacing, which can't be divided by. A time before them maps to
  // the first index and a later one to the last.
  const std::vector<std::int64_t> same = {5000, 5000};
  EXPECT_DOUBLE_EQ(time_to_candle_index(1, same), 0);
  EXPECT_DOUBLE_EQ(time_to_candle_index(9000, same), 1);
  const std::vector<std::int64_t> t = {0, 60000, 120000, 180000};
  EXPECT_DOUBLE_EQ(time_to_candle_index(60000, t), 1);
  // Between bars the index is interpolated: 90000 is 30000 past bar 1 with a spacing of 60000,
  // hence 1.5.
  EXPECT_DOUBLE_EQ(time_to_candle_index(90000, t), 1.5);
}

TEST(AnchorTimes, ReanchorOnAnotherTimeframeKeepsMoments) {
  // One-minute bars from 10:00, then five-minute bars from 09:00 covering the same hour.
  std::vector<std::int64_t> m1, m5;
  const std::int64_t ten = 36000000;
  for (int i = 0; i < 60; ++i) m1.push_back(ten + i * 60000);
  // The 10:00 bar has index 3600000 / 300000 = 12 in this series, against 0 in the one-minute
  // series.
  for (int i = 0; i < 24; ++i) m5.push_back(ten - 3600000 + i * 300000);
  DrawingState st;
  st.shapes = {TrendLine{ShapeId::v4(), {3, 100}, {10, 101}, {}}, hline(5),
               GannFan{ShapeId::v4(), {0, 100}, -2.0f, {}}};
  // Times must be recorded against the bars the indices refer to, before the series changes.
  // Reanchoring then works from these times, as index 3 alone would mean 09:15 on the new bars.
  record_drawing_timestamps(st, m1);
  EXPECT_EQ(st.shape_timestamps.size(), 2u);  // the horizontal line has no x
  // Recording also replaces the fan's negative scale with a positive one.
  EXPECT_GT(std::get<GannFan>(st.shapes[2]).scale, 0.0f);
  reanchor_drawings_from_timestamps(st, m5);
  EXPECT_NEAR(std::get<TrendLine>(st.shapes[0]).p1.candle_idx, 12.6, 1e-9);  // 10:03 = 10:00 bar + 0.6
  EXPECT_FLOAT_EQ(std::get<TrendLine>(st.shapes[0]).p1.price, 100);
}

// Recording anchor times writes derived extents back; a drawing so changed is marked for
// repaint and the linked charts, and one left as it was is not.
TEST(AnchorTimes, RecordingThatChangesADrawingMarksIt) {
  std::vector<std::int64_t> m1;
  for (int i = 0; i < 60; ++i) m1.push_back(36000000 + i * 60000);
  // Each shape has an extent that recording rewrites: a negative or zero scale, negative radii, or
  // a spacing of 0.25 bars. The spacing of 8 used further down is left alone.
  const Shape changed[] = {
      GannFan{ShapeId::v4(), {0, 100}, -2.0f, {}},
      GannSquare{ShapeId::v4(), {0, 100}, 0.0f, {}},
      Ellipse{ShapeId::v4(), {10, 100}, -3.0, -1.0f, {}},
      CyclicLines{ShapeId::v4(), 5.0, 0.25, 4, {}},
  };
  for (const Shape& shape : changed) {
    DrawingState st;
    st.shapes = {shape};
    record_drawing_timestamps(st, m1);
    EXPECT_EQ(st.revision, 1u) << shape_kind_name(shape_kind(st.shapes[0]));
    // The second pass finds the extents already settled. If it raised the revision again, each
    // recording would call for another repaint.
    record_drawing_timestamps(st, m1);
    EXPECT_EQ(st.revision, 1u) << shape_kind_name(shape_kind(st.shapes[0])) << ": recorded again, nothing changes";
  }
  DrawingState same;
  same.shapes = {TrendLine{ShapeId::v4(), {3, 100}, {10, 101}, {}}, CyclicLines{ShapeId::v4(), 5.0, 8.0, 4, {}}};
  record_drawing_timestamps(same, m1);
  EXPECT_EQ(same.revision, 0u);
}

TEST(AnchorTimes, SnapshotsAndLoads) {
  DrawingState st;
  st.shapes = {hline(5)};
  st.locked_ids.insert(shape_id(st.shapes[0]));
  st.tool = 3;
  push_drawing_undo(st);
  // Building lists an entry for each shape, with an empty time list where the shape has no x. The
  // state itself gains no times, as the plain snapshot below shows.
  const auto [snap, text] = build_drawing_snapshot(st, {});
  ASSERT_EQ(snap.shape_timestamps.size(), 1u);
  EXPECT_TRUE(snap.shape_timestamps[0].second.empty());
  EXPECT_TRUE(drawing_snapshot_from_state(st).shape_timestamps.empty());
  EXPECT_EQ(text.substr(0, 2), "[[");
  const auto [snap2, text2] = build_drawing_snapshot(st, {});
  // Equal states must give equal text, so the text can be compared to tell whether anything
  // changed.
  EXPECT_EQ(text, text2);
  DrawingState other;
  other.magnet = true;
  load_drawing_snapshot(other, snap);
  EXPECT_EQ(other.shapes.size(), 1u);
  EXPECT_TRUE(other.locked_ids.contains(shape_id(snap.shapes[0])));
  // Neither the undo entry nor tool 3 of the first state travels with the snapshot. The receiving
  // state's own magnet setting is kept.
  EXPECT_TRUE(other.undo_stack.empty());
  EXPECT_EQ(other.tool, kSelectTool);
  EXPECT_TRUE(other.magnet);
}

// Stored ids and anchor times are listed in the order of the ids' text, which high bytes
// (text "8".."f") must follow as well as low ones.
TEST(DrawingState, SnapshotListsIdsInTheOrderOfTheirText) {
  DrawingState st;
  // The bytes are out of order and lie on both sides of 0x80. Compared as signed values, 0x80 to
  // 0xff would sort before 0x00.
  for (std::uint8_t b : {0xf0, 0x0a, 0x80, 0x7f, 0xa0, 0x00, 0xff, 0x10}) {
    ShapeId id;
    id.bytes.fill(b);
    id.bytes[15] = static_cast<std::uint8_t>(b ^ 0x5a);
    st.locked_ids.insert(id);
    st.hidden_ids.insert(id);
    // The leading byte doubles as the stored time, so the checks at the end can tell whether times
    // moved together with their ids: 0x00 comes first with 0 and 0xff last with 255.
    st.shape_timestamps[id] = {static_cast<double>(b)};
  }
  const DrawingSnapshot snap = drawing_snapshot_from_state(st);
  // The id_of argument lets one helper read both plain ids and pairs of id and times.
  auto texts = [](const auto& ids, auto id_of) {
    std::vector<std::string> out;
    for (const auto& x : ids) out.push_back(id_of(x).to_string());
    return out;
  };
  const auto self = [](const ShapeId& id) { return id; };
  for (const auto& listed : {texts(snap.locked_ids, self), texts(snap.hidden_ids, self),
                             texts(snap.shape_timestamps, [](const auto& p) { return p.first; })}) {
    ASSERT_EQ(listed.size(), 8u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
  }
  EXPECT_EQ(snap.shape_timestamps.front().second, std::vector<double>{0.0});
  EXPECT_EQ(snap.shape_timestamps.back().second, std::vector<double>{255.0});
}

}  // namespace
}  // namespace korvane::drawing
