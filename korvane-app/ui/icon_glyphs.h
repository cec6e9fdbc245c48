#pragma once
// Icon-font glyphs written inside text labels ("<glyph> Refresh"). The proportional family
// carries exactly these code points from the icon font, so a label can mix them with words.
// The macros are string literals so that labels are built by literal concatenation.

#include <string_view>

#define KORVANE_GLYPH_REFRESH "\xEE\x82\x94"     // U+E094 arrows-clockwise
#define KORVANE_GLYPH_DOWNLOAD "\xEE\x88\x8C"    // U+E20C download-simple
#define KORVANE_GLYPH_CARET_DOWN "\xEE\x84\xB6"  // U+E136 caret-down

namespace korvane::ui {

struct InlineGlyph {
  char32_t code;
  std::string_view utf8;
};
inline constexpr InlineGlyph kInlineGlyphs[] = {
    {0xE094, KORVANE_GLYPH_REFRESH},
    {0xE20C, KORVANE_GLYPH_DOWNLOAD},
    {0xE136, KORVANE_GLYPH_CARET_DOWN},
};

}  // namespace korvane::ui
