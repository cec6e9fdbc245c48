#pragma once
// Texts that must fit a width, in any face: cut with "…", and the whole text in a tooltip.

#include <string>
#include <string_view>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/theme.h"

namespace korvane::ui {

// fit_text of paint.h in the given face.
std::string fit_text(std::string_view text, float width, float size, FontFamily family);
// Text at the cursor cut to `width` with "…"; while a cut text is hovered a tooltip shows it whole.
void text_fitted(std::string_view text, float width, float size, Color color,
                 FontFamily family = FontFamily::Proportional);

}  // namespace korvane::ui
