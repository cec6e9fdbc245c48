#pragma once
// Drawings as JSON values, for the state file, cloud settings and chart templates. Same
// kind tags, keys and nesting as the compact text; objects list their keys in byte order
// and 32-bit numbers are held widened to 64 bits.

#include <expected>
#include <span>

#include "korvane-app/drawing/shape.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::drawing {

// {"Kind": {fields}}.
std::expected<kit::JsonValue, kit::JsonError> shape_to_value(const Shape& shape);

// An array of shape_to_value in list order; stops at the first error.
std::expected<kit::JsonValue, kit::JsonError> drawings_to_value(std::span<const Shape> shapes);

kit::JsonValue world_point_to_json_value(const WorldPoint& point);

}  // namespace korvane::drawing
