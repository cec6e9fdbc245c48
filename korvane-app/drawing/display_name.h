#pragma once
// Short English names of drawings for the context menu and the object tree.

#include <string>

#include "korvane-app/drawing/shape.h"

namespace korvane::drawing {

// Prices with `price_decimals` decimals (the instrument's precision); a negative count takes
// them by magnitude: two from 1000, four from 1, six below.
std::string drawing_display_name(const Shape& shape, int price_decimals = -1);

}  // namespace korvane::drawing
