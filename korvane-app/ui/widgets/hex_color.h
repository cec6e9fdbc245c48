#pragma once
// Hexadecimal colour texts: the parser of typed colours and the canonical text of a held
// (premultiplied) colour.

#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/ui/theme.h"

namespace korvane::ui {

// "#rgb", "#rrggbb" (opaque) or "#rrggbbaa" (straight, premultiplied here), any number of
// leading '#', white space around; anything else gives nothing.
std::optional<Color> parse_hex_color(std::string_view text);
// "#RRGGBB" of the straight form when opaque, else "#RRGGBBAA".
std::string hex_color_text(Color held);

}  // namespace korvane::ui
