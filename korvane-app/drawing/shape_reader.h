#pragma once
// Reading stored drawings back from parsed JSON value trees. Strict and all-or-nothing:
// the first failure ends the read with one message. A null where a number belongs is
// read as NaN, because that is how the writers store a non-finite number.

#include <expected>
#include <string_view>
#include <vector>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/kit/json_reader.h"

namespace korvane::drawing {

template <class T>
using ReadResult = std::expected<T, kit::JsonError>;

// A JSON array of drawings, each {"Kind": {fields}}.
ReadResult<std::vector<Shape>> read_shape_list(const kit::JsonValue& value);

// One drawing given its kind name and its body (nullptr for the bare-name form).
ReadResult<Shape> deserialize_shape(std::string_view name, const kit::JsonValue* body);

// Field values and sub-records.
ReadResult<double> read_f64_value(const kit::JsonValue& value);
ReadResult<WorldPoint> deserialize_world_point(const kit::JsonValue& value);
ReadResult<LineDash> read_line_dash_value(const kit::JsonValue& value);
ReadResult<LineStyle> read_line_style(const kit::JsonValue& value);
ReadResult<ShapeStyle> read_shape_style(const kit::JsonValue& value);
ReadResult<ColorRgba> read_color_rgba(const kit::JsonValue& value);
ReadResult<FivePoints> read_five_world_points(const kit::JsonValue& value);
ReadResult<FibLevelList> read_fib_level_list(const kit::JsonValue& value);
ReadResult<WyckoffPhaseList> read_wyckoff_phase_list(const kit::JsonValue& value);
ReadResult<Side> read_side_value(const kit::JsonValue& value);

// Hooks through which kit::decode reads the sub-records inside lists and arrays.
ReadResult<WorldPoint> json_decode(std::type_identity<WorldPoint>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<LineStyle> json_decode(std::type_identity<LineStyle>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<ShapeStyle> json_decode(std::type_identity<ShapeStyle>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<FibLevel> json_decode(std::type_identity<FibLevel>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<WyckoffPhase> json_decode(std::type_identity<WyckoffPhase>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<LineDash> json_decode(std::type_identity<LineDash>, const kit::JsonValue& v, kit::JsonSource src);
ReadResult<Side> json_decode(std::type_identity<Side>, const kit::JsonValue& v, kit::JsonSource src);

}  // namespace korvane::drawing
