#pragma once
// The live drawing state of one chart window (drawings, active tool, placement in progress,
// selection, hover, drag, magnet, lock and hide sets, undo history, anchor times, default
// styles) and the small operations the chart panel, sidebar, toolbar and dialogs call on it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

// 0 is Select; t in 1..85 creates the kind numbered t - 1.
using DrawingTool = std::uint8_t;
inline constexpr DrawingTool kSelectTool = 0;
inline constexpr DrawingTool kToolCount = 86;
inline constexpr std::size_t kOpenEnded = std::numeric_limits<std::size_t>::max();
inline constexpr std::size_t kUndoLimit = 50;

constexpr DrawingTool tool_for_kind(ShapeKind k) { return static_cast<DrawingTool>(static_cast<int>(k) + 1); }
constexpr ShapeKind kind_of_tool(DrawingTool t) { return static_cast<ShapeKind>(t - 1); }

struct DragWholeShape {
  ShapeId id;
  bool operator==(const DragWholeShape&) const = default;
};
struct DragHandle {
  ShapeId id;
  std::size_t index = 0;
  bool operator==(const DragHandle&) const = default;
};
using DragTarget = std::variant<DragWholeShape, DragHandle>;

struct HandleRef {
  ShapeId id;
  std::size_t index = 0;
  bool operator==(const HandleRef&) const = default;
};

struct DrawingState {
  std::vector<Shape> shapes;  // paint order: the last one is topmost
  DrawingTool tool = kSelectTool;
  std::vector<WorldPoint> placed_points;
  std::vector<std::uint64_t> stroke_breaks;
  std::vector<std::vector<Shape>> undo_stack;
  std::vector<std::vector<Shape>> redo_stack;
  std::unordered_set<ShapeId> locked_ids;
  std::unordered_set<ShapeId> hidden_ids;
  std::unordered_map<ShapeId, std::vector<double>> shape_timestamps;
  std::optional<DragTarget> drag;
  WorldPoint drag_last;
  // The drawings as they were when the drag began: an undo step once the drag changes them, so a
  // press on a drawing that moves nothing adds none.
  std::optional<std::vector<Shape>> drag_undo;
  std::optional<ShapeId> selected;
  std::optional<ShapeId> hovered;
  std::optional<HandleRef> hovered_handle;
  bool magnet = false;
  std::optional<WorldPoint> snap_point;
  bool snap_active = false;
  LineStyle default_line_style;
  ShapeStyle default_shape_style{LineStyle{}, ColorRgba{0.4f, 0.7f, 1.0f, 0.12f}, 0.12f};
  std::string default_text = "Text";
  float font_size = 12.0f;
  // Bumped by every change to `shapes`, so painting can tell an unchanged set without
  // reading every drawing.
  std::uint64_t revision = 0;
  // Stamped anew by every change to `shapes` or `shape_timestamps`, so a save can tell an
  // unchanged set. Unique in the process: two states with the same stamp hold the same drawings
  // (one was copied from the other).
  std::uint64_t stamp = 0;
};

// A stamp nothing had before.
std::uint64_t next_drawing_stamp();
// Every code path that edits `shapes` in place or replaces them calls this.
inline void mark_drawings_changed(DrawingState& state) {
  ++state.revision;
  state.stamp = next_drawing_stamp();
}
// The anchor times changed and no drawing did.
inline void mark_anchor_times_changed(DrawingState& state) { state.stamp = next_drawing_stamp(); }

// Tool tables.
std::size_t tool_point_count(DrawingTool tool);
// The UI text key of the tool's label (ui::TextKey number).
std::uint16_t tool_label_key(DrawingTool tool);
bool is_freehand_tool(DrawingTool tool);

// Per-drawing operations.
void assign_new_shape_id(Shape& shape);
// Calls f(double&) for every stored x coordinate, in the kind's anchor order.
template <class F>
void for_each_shape_x(Shape& shape, F&& f);
std::optional<LineDash> shape_dash(const Shape& shape);
std::optional<float> shape_width(const Shape& shape);
std::optional<ColorRgba> shape_color(const Shape& shape);
void set_shape_color(Shape& shape, const ColorRgba& color);
void set_shape_width(Shape& shape, float width);
void set_shape_dash(Shape& shape, LineDash dash);
void set_shape_show_label(Shape& shape, bool show);
void set_shape_fill_alpha(Shape& shape, float alpha);
bool is_text_kind(ShapeKind kind);
bool is_line_styled(ShapeKind kind);
bool is_filled_kind(ShapeKind kind);

// State operations.
Shape* find_shape(DrawingState& state, const ShapeId& id);
const Shape* find_shape(const DrawingState& state, const ShapeId& id);
const Shape* selected_shape(const DrawingState& state);
void push_drawing_undo(DrawingState& state);
// Records a given earlier set of the drawings as the undo step (a drag records its start once it moves).
void push_drawing_undo_snapshot(DrawingState& state, std::vector<Shape> snapshot);
void drawing_undo(DrawingState& state);
void drawing_redo(DrawingState& state);
void delete_selected_drawing(DrawingState& state);
// Deletes one drawing by id with an undo step (object tree, context menu).
void delete_drawing(DrawingState& state, const ShapeId& id);
void clear_all_drawings(DrawingState& state);
std::optional<ShapeId> duplicate_drawing(DrawingState& state, const ShapeId& id);
void toggle_drawing_locked(DrawingState& state, const ShapeId& id);
void toggle_drawing_hidden(DrawingState& state, const ShapeId& id);
ColorRgba selected_shape_color(const DrawingState& state);
std::optional<float> selected_fill_alpha(const DrawingState& state);
std::optional<bool> selected_show_label(const DrawingState& state);
std::optional<std::string> selected_text(const DrawingState& state);
void set_drawing_text(DrawingState& state, std::string text);
void apply_style_to_selected(DrawingState& state);
// The sidebar and toolbar's tool picker: also presets default_text for the text tools.
void set_active_drawing_tool(DrawingState& state, DrawingTool tool);
// Magnet toggle: switching it off drops the snap.
void set_magnet(DrawingState& state, bool on);

// ---- template body ----

namespace detail {
inline bool is_x_key(std::string_view key) {
  return key == "candle_idx" || key == "t1" || key == "t2" || key == "start" || key == "src_start" ||
         key == "src_end" || key == "dst_start";
}
}  // namespace detail

template <class F>
void for_each_shape_x(Shape& shape, F&& f) {
  std::visit(
      [&](auto& s) {
        visit_fields(s, [&](std::string_view key, auto& field) {
          using T = std::remove_cvref_t<decltype(field)>;
          if constexpr (std::is_same_v<T, WorldPoint>) {
            f(field.candle_idx);
          } else if constexpr (std::is_same_v<T, PointList> || std::is_same_v<T, FourPoints> ||
                               std::is_same_v<T, FivePoints>) {
            for (WorldPoint& p : field) f(p.candle_idx);
          } else if constexpr (std::is_same_v<T, WyckoffPhaseList>) {
            for (WyckoffPhase& p : field) f(p.pos.candle_idx);
          } else if constexpr (std::is_same_v<T, double>) {
            if (detail::is_x_key(key)) f(field);
          }
        });
      },
      shape);
}

}  // namespace korvane::drawing
