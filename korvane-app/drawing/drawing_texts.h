#pragma once
// The pretty texts of drawings, their anchor times and the per-symbol store written straight from
// the records: the bytes write_json gives their value trees (shape_value.h, drawing_store.h),
// with no tree built. The field lists that hold them (the chart state's, the snapshot's) write
// them through these when written to text (kit/row_text.h); include this where such a list is
// written so.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "korvane-app/drawing/drawing_store.h"
#include "korvane-app/drawing/shape_value.h"
#include "korvane-core/kit/row_text.h"

namespace korvane::drawing {

// drawings_to_value(shapes) at nesting level `level`.
void write_drawings_text(std::string& out, std::span<const Shape> shapes, int level);
// shape_timestamps_to_value(pairs) at `level`.
void write_shape_timestamps_text(std::string& out, const std::vector<ShapeTimestamps>& pairs, int level);
// write_drawings_per_symbol_text is declared beside its store (drawing_store.h).

}  // namespace korvane::drawing

template <>
struct korvane::kit::FnText<korvane::drawing::drawings_to_value> {
  static bool write(std::string& out, const std::vector<drawing::Shape>& shapes, int level) {
    drawing::write_drawings_text(out, shapes, level);
    return true;
  }
};
template <>
struct korvane::kit::FnText<korvane::drawing::shape_timestamps_to_value> {
  static bool write(std::string& out, const std::vector<drawing::ShapeTimestamps>& pairs, int level) {
    drawing::write_shape_timestamps_text(out, pairs, level);
    return true;
  }
};
template <>
struct korvane::kit::FnText<korvane::drawing::drawings_per_symbol_to_value> {
  static bool write(std::string& out, const drawing::DrawingsPerSymbol& store, int level) {
    return drawing::write_drawings_per_symbol_text(out, store, level).has_value();
  }
};
