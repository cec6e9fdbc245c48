/*
 * Answers per-tool questions from tables and edits the drawings of one chart window. Style and
 * text operations visit the shape variant and use compile-time checks on member types, so a kind
 * lacking a property is left alone or reports nullopt. Undo and redo move whole copies of the
 * drawing list between the state and two stacks. Edits that change the list mark the state
 * changed, which renews its revision and stamp. Selection, locks and hiding refer to drawings by
 * id, so they are looked up again on each use.
 */
#include "korvane-app/drawing/drawing_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace korvane::drawing {

// Relaxed order is enough because callers need distinct numbers, not ordering of other memory. The
// first result is 1, so the 0 of a fresh state is never handed out.
std::uint64_t next_drawing_stamp() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
namespace {

// True when S has a member `style` of exactly LineStyle. A kind with no such member yields false
// instead of a compile error.
template <class S>
constexpr bool kLineStyled = requires(S s) {
  requires std::is_same_v<decltype(s.style), LineStyle>;
};
// Filled kinds also call their member `style`, so only its exact type separates them from
// line-styled ones.
template <class S>
constexpr bool kFilled = requires(S s) {
  requires std::is_same_v<decltype(s.style), ShapeStyle>;
};
template <class S>
constexpr bool kColorField = requires(S s) {
  requires std::is_same_v<decltype(s.color), ColorRgba>;
};
template <class S>
constexpr bool kHasText = requires(S s) {
  requires std::is_same_v<decltype(s.text), std::string>;
};

// The line style of a line-styled or filled kind; null for the others.
template <class S>
LineStyle* line_of(S& s) {
  // The branches must be `if constexpr`: `s.style.line` would not compile for a kind whose style
  // is a plain LineStyle or that has none.
  if constexpr (kLineStyled<S>)
    return &s.style;
  else if constexpr (kFilled<S>)
    return &s.style.line;
  else
    return nullptr;
}

// Each row macro turns one kind of the list into a bool and a comma, so the arrays below get one
// entry per kind in list order. The field macro expands to nothing.
#define KORVANE_TEXT_ROW(Kind, snake, group, display, FIELDS) kHasText<Kind>,
#define KORVANE_LINE_ROW(Kind, snake, group, display, FIELDS) kLineStyled<Kind>,
#define KORVANE_FILL_ROW(Kind, snake, group, display, FIELDS) kFilled<Kind>,
#define KORVANE_NO_FIELD(type, key)
// These three tables are indexed by the numeric ShapeKind in is_text_kind, is_line_styled and
// is_filled_kind, which do no range check.
constexpr bool kTextKinds[] = {KORVANE_SHAPE_KINDS(KORVANE_TEXT_ROW, KORVANE_NO_FIELD)};
constexpr bool kLineKinds[] = {KORVANE_SHAPE_KINDS(KORVANE_LINE_ROW, KORVANE_NO_FIELD)};
constexpr bool kFillKinds[] = {KORVANE_SHAPE_KINDS(KORVANE_FILL_ROW, KORVANE_NO_FIELD)};
#undef KORVANE_TEXT_ROW
#undef KORVANE_LINE_ROW
#undef KORVANE_FILL_ROW
#undef KORVANE_NO_FIELD
// One check covers all three tables, since they expand the same list.
static_assert(std::size(kLineKinds) == kShapeKindCount);

}  // namespace

// Number of points a tool takes. Numbers not listed, including those past the last tool, count as
// 2. kOpenEnded is the largest size_t, so no real point count reaches it.
std::size_t tool_point_count(DrawingTool tool) {
  switch (tool) {
    case 0:
    case 4:
    case 5:
    case 12:
    case 42:
    case 43:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 55:
    case 56:
    case 81:
    case 82:
    case 84:
      return 1;
    case 7:
    case 15:
    case 16:
    case 24:
    case 26:
    case 27:
    case 28:
    case 34:
    case 36:
    case 39:
    case 44:
    case 58:
    case 83:
      return 3;
    case 64:
    case 68:
      return 4;
    case 65:
      return 5;
    case 13:
    case 40:
    case 63:
    case 66:
    case 67:
    case 69:
    case 70:
    case 73:
    case 74:
      return kOpenEnded;
    default:
      return 2;
  }
}

std::uint16_t tool_label_key(DrawingTool tool) {
  // Catalogue numbers of the labels in tool order.
  static constexpr std::uint16_t kKeys[kToolCount] = {
      915, 916, 917, 918, 919, 920, 921, 922, 923, 924, 925, 926, 927, 928,            // 0..13
      541, 542, 543, 544, 545, 548, 549, 551, 550, 546, 552, 547,                      // 14..25
      553, 554, 555, 556, 557, 558, 559,                                               // 26..32
      929, 930, 931, 932, 933, 934, 935, 936, 937, 938, 939, 940, 941, 942, 943, 944,  // 33..48
      945, 946, 947, 948, 949, 950, 951, 952, 953, 954, 955,                           // 49..59
      560, 561, 562, 563, 564, 565, 566, 567, 568,                                     // 60..68
      580, 581, 582, 583, 584, 585,                                                    // 69..74
      569, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579,                           // 75..85
  };
  // A number of 86 or more falls back to the label of tool 0, key 915, instead of reading past the
  // table. Tool 14 gives 541 and tool 85 gives 579.
  return tool < kToolCount ? kKeys[tool] : kKeys[0];
}

bool is_freehand_tool(DrawingTool tool) { return tool == 40 || tool == 41; }

// Lock, hide and selection go by id, so a copy given a new id here shares none of them with its
// source.
void assign_new_shape_id(Shape& shape) {
  std::visit([](auto& s) { s.id = ShapeId::v4(); }, shape);
}

std::optional<LineDash> shape_dash(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> std::optional<LineDash> {
        // line_of returns a mutable pointer and so needs a non-const shape. The cast is only read
        // through, here and in the other getters.
        auto& m = const_cast<std::remove_cvref_t<decltype(s)>&>(s);
        if (const LineStyle* l = line_of(m)) return l->dash;
        return std::nullopt;
      },
      shape);
}

std::optional<float> shape_width(const Shape& shape) {
  // Highlighter keeps its width in a field of its own, so it is handled before the LineStyle
  // lookup.
  if (const auto* h = std::get_if<Highlighter>(&shape)) return h->width;
  return std::visit(
      [](const auto& s) -> std::optional<float> {
        auto& m = const_cast<std::remove_cvref_t<decltype(s)>&>(s);
        if (const LineStyle* l = line_of(m)) return l->width;
        return std::nullopt;
      },
      shape);
}

std::optional<ColorRgba> shape_color(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> std::optional<ColorRgba> {
        using S = std::remove_cvref_t<decltype(s)>;
        auto& m = const_cast<S&>(s);
        // The line colour wins over a separate `color` field. set_shape_color writes both where
        // both exist, which keeps them in step.
        if (const LineStyle* l = line_of(m)) return l->color;
        if constexpr (kColorField<S>) return s.color;
        return std::nullopt;
      },
      shape);
}

void set_shape_color(Shape& shape, const ColorRgba& color) {
  std::visit(
      [&](auto& s) {
        using S = std::remove_cvref_t<decltype(s)>;
        if (LineStyle* l = line_of(s)) l->color = color;
        if constexpr (kColorField<S>) s.color = color;
      },
      shape);
}

void set_shape_width(Shape& shape, float width) {
  if (auto* h = std::get_if<Highlighter>(&shape)) {
    // The comparison is written so that a false result gives the minimum: 0.3 becomes 1 and 4
    // stays 4. Widths in a LineStyle are stored as given.
    h->width = width >= 1.0f ? width : 1.0f;  // NaN lands on 1 too
    return;
  }
  std::visit(
      [&](auto& s) {
        if (LineStyle* l = line_of(s)) l->width = width;
      },
      shape);
}

void set_shape_dash(Shape& shape, LineDash dash) {
  std::visit(
      [&](auto& s) {
        if (LineStyle* l = line_of(s)) l->dash = dash;
      },
      shape);
}

void set_shape_show_label(Shape& shape, bool show) {
  std::visit(
      [&](auto& s) {
        if (LineStyle* l = line_of(s)) l->show_label = show;
      },
      shape);
}

void set_shape_fill_alpha(Shape& shape, float alpha) {
  std::visit(
      [&](auto& s) {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (kFilled<S>) {
          // std::clamp would let NaN through, so NaN leaves the old alpha in place. Otherwise 1.7
          // becomes 1 and -0.2 becomes 0.
          if (!std::isnan(alpha)) s.style.fill_alpha = std::clamp(alpha, 0.0f, 1.0f);
        }
      },
      shape);
}

bool is_text_kind(ShapeKind kind) { return kTextKinds[static_cast<std::size_t>(kind)]; }
bool is_line_styled(ShapeKind kind) { return kLineKinds[static_cast<std::size_t>(kind)]; }
bool is_filled_kind(ShapeKind kind) { return kFillKinds[static_cast<std::size_t>(kind)]; }

// The pointer leads into the `shapes` vector, so it must not be kept across anything that adds,
// removes or replaces drawings.
Shape* find_shape(DrawingState& state, const ShapeId& id) {
  for (Shape& s : state.shapes)
    if (shape_id(s) == id) return &s;
  return nullptr;
}

const Shape* find_shape(const DrawingState& state, const ShapeId& id) {
  for (const Shape& s : state.shapes)
    if (shape_id(s) == id) return &s;
  return nullptr;
}

// Null also when the selected id matches no drawing, which can happen after undo or redo: they
// swap the list and leave `selected` as it is.
const Shape* selected_shape(const DrawingState& state) {
  return state.selected ? find_shape(state, *state.selected) : nullptr;
}

void push_drawing_undo(DrawingState& state) { push_drawing_undo_snapshot(state, state.shapes); }

// Makes room before adding: at 50 steps the oldest goes and the count stays 50. A new step also
// empties the redo stack, because its lists no longer follow from the drawings about to be edited.
void push_drawing_undo_snapshot(DrawingState& state, std::vector<Shape> snapshot) {
  while (state.undo_stack.size() >= kUndoLimit) state.undo_stack.erase(state.undo_stack.begin());
  state.undo_stack.push_back(std::move(snapshot));
  state.redo_stack.clear();
  // An undo step is recorded just before an edit.
  mark_drawings_changed(state);
}

void drawing_undo(DrawingState& state) {
  if (state.undo_stack.empty()) return;
  // The step is taken out before the current list moves to the redo stack, so each undo shifts one
  // list across. The two stacks together keep their size, which is why redo needs no limit check
  // of its own.
  std::vector<Shape> previous = std::move(state.undo_stack.back());
  state.undo_stack.pop_back();
  state.redo_stack.push_back(std::move(state.shapes));
  state.shapes = std::move(previous);
  mark_drawings_changed(state);
}

void drawing_redo(DrawingState& state) {
  if (state.redo_stack.empty()) return;
  std::vector<Shape> next = std::move(state.redo_stack.back());
  state.redo_stack.pop_back();
  state.undo_stack.push_back(std::move(state.shapes));
  state.shapes = std::move(next);
  mark_drawings_changed(state);
}

void delete_drawing(DrawingState& state, const ShapeId& id) {
  // The step must be recorded while the drawing is still in the list, or undo could not bring it
  // back. Steps hold the shapes only, not the lock and hide sets.
  push_drawing_undo(state);
  std::erase_if(state.shapes, [&](const Shape& s) { return shape_id(s) == id; });
  state.locked_ids.erase(id);
  state.hidden_ids.erase(id);
  if (state.selected == id) state.selected.reset();
}

void delete_selected_drawing(DrawingState& state) {
  // Works on a copy of the id, because the reset on the next line destroys the stored one that
  // delete_drawing would otherwise refer to.
  const std::optional<ShapeId> id = state.selected;
  state.selected.reset();
  if (id) delete_drawing(state, *id);
}

void clear_all_drawings(DrawingState& state) {
  // An empty chart gets no undo step, so undo never has to step over a clear that did nothing.
  if (state.shapes.empty()) return;
  push_drawing_undo(state);
  state.shapes.clear();
  state.locked_ids.clear();
  state.hidden_ids.clear();
}

std::optional<ShapeId> duplicate_drawing(DrawingState& state, const ShapeId& id) {
  const Shape* src = find_shape(state, id);
  if (src == nullptr) return std::nullopt;
  // Copied out first: push_back may reallocate `shapes` and leave `src` dangling. The new id is
  // likewise read before the copy is moved away.
  Shape copy = *src;
  assign_new_shape_id(copy);
  ShapeId out = shape_id(copy);
  state.shapes.push_back(std::move(copy));
  mark_drawings_changed(state);
  return out;
}

void toggle_drawing_locked(DrawingState& state, const ShapeId& id) {
  // erase returns how many ids it removed, so a locked drawing is unlocked here and the call ends.
  // Only locking goes on to drop the drag in progress.
  if (state.locked_ids.erase(id) > 0) return;
  state.locked_ids.insert(id);
  state.drag.reset();
}

void toggle_drawing_hidden(DrawingState& state, const ShapeId& id) {
  // Same toggle as for locks. Hiding also clears the hover, so no hover stays on a drawing that is
  // now hidden.
  if (state.hidden_ids.erase(id) > 0) return;
  state.hidden_ids.insert(id);
  state.drag.reset();
  state.hovered.reset();
}

// Falls back to the default line colour when nothing is selected or the selected kind has no
// colour.
ColorRgba selected_shape_color(const DrawingState& state) {
  if (const Shape* s = selected_shape(state))
    if (auto c = shape_color(*s)) return *c;
  return state.default_line_style.color;
}

std::optional<float> selected_fill_alpha(const DrawingState& state) {
  const Shape* s = selected_shape(state);
  if (s == nullptr) return std::nullopt;
  return std::visit(
      [](const auto& x) -> std::optional<float> {
        if constexpr (kFilled<std::remove_cvref_t<decltype(x)>>) return x.style.fill_alpha;
        return std::nullopt;
      },
      *s);
}

std::optional<bool> selected_show_label(const DrawingState& state) {
  const Shape* s = selected_shape(state);
  if (s == nullptr) return std::nullopt;
  return std::visit(
      [](const auto& x) -> std::optional<bool> {
        auto& m = const_cast<std::remove_cvref_t<decltype(x)>&>(x);
        if (const LineStyle* l = line_of(m)) return l->show_label;
        return std::nullopt;
      },
      *s);
}

std::optional<std::string> selected_text(const DrawingState& state) {
  // A selected drawing decides alone: if its kind has no text the result is nullopt, even while a
  // text tool is active.
  if (const Shape* s = selected_shape(state)) {
    return std::visit(
        [](const auto& x) -> std::optional<std::string> {
          if constexpr (kHasText<std::remove_cvref_t<decltype(x)>>) return x.text;
          return std::nullopt;
        },
        *s);
  }
  // With nothing selected, the tools that place text offer the default text for the next drawing.
  switch (state.tool) {
    case 42:
    case 43:
    case 44:
    case 46:
    case 51:
    case 53:
      return state.default_text;
    default:
      return std::nullopt;
  }
}

void set_drawing_text(DrawingState& state, std::string text) {
  // The default is a copy because `text` itself may be moved into the selected drawing below. It
  // changes even when nothing is selected.
  state.default_text = text;
  if (!state.selected) return;
  if (Shape* s = find_shape(state, *state.selected)) {
    mark_drawings_changed(state);
    std::visit(
        [&](auto& x) {
          if constexpr (kHasText<std::remove_cvref_t<decltype(x)>>) x.text = std::move(text);
        },
        *s);
  }
}

void apply_style_to_selected(DrawingState& state) {
  if (!state.selected) return;
  Shape* s = find_shape(state, *state.selected);
  if (s == nullptr) return;
  mark_drawings_changed(state);
  const LineStyle& l = state.default_line_style;
  // The setters skip properties the kind lacks, so all can be called without checking the kind
  // first.
  set_shape_color(*s, l.color);
  set_shape_width(*s, l.width);
  set_shape_dash(*s, l.dash);
  set_shape_show_label(*s, l.show_label);
  // An unset default fill colour leaves the drawing's own fill colour, while the fill alpha
  // further down is applied in either case.
  if (state.default_shape_style.fill_color) {
    std::visit(
        [&](auto& x) {
          if constexpr (kFilled<std::remove_cvref_t<decltype(x)>>)
            x.style.fill_color = state.default_shape_style.fill_color;
        },
        *s);
  }
  set_shape_fill_alpha(*s, state.default_shape_style.fill_alpha);
}

void set_active_drawing_tool(DrawingState& state, DrawingTool tool) {
  // A number outside the table selects tool 0. The switch then reads the stored value, not the
  // argument.
  state.tool = tool < kToolCount ? tool : kSelectTool;
  // Picking one of these tools replaces any text entered earlier; the other tools keep
  // default_text.
  switch (state.tool) {
    case 42:
      state.default_text = "Text";
      break;
    case 43:
    case 44:
    case 46:
      state.default_text = "Note";
      break;
    case 51:
      state.default_text = "Flag";
      break;
    case 53:
      state.default_text = "Sign";
      break;
    default:
      break;
  }
}

void set_magnet(DrawingState& state, bool on) {
  state.magnet = on;
  if (!on) {
    state.snap_point.reset();
    state.snap_active = false;
  }
}

}  // namespace korvane::drawing
