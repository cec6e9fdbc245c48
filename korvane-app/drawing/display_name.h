#pragma once
// Short English names of drawings for the context menu and the object tree.

#include <string>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

std::string drawing_display_name(const Shape& shape);

}  // namespace korvane::drawing
