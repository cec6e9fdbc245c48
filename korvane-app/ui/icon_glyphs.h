#pragma once
// Icon-font glyphs written inside text labels ("<glyph> Refresh"). The proportional family
// carries exactly these code points from the icon font, so a label can mix them with words.
// The macros are string literals so that labels are built by literal concatenation.

#include <string_view>

#define KORVANE_GLYPH_REFRESH "\xEE\x82\x94"      // U+E094 arrows-clockwise
#define KORVANE_GLYPH_DOWNLOAD "\xEE\x88\x8C"     // U+E20C download-simple
#define KORVANE_GLYPH_CARET_DOWN "\xEE\x84\xB6"   // U+E136 caret-down
#define KORVANE_GLYPH_FLOPPY_DISK "\xEE\x89\x88"  // U+E248 floppy-disk
#define KORVANE_GLYPH_LOCK "\xEE\x8B\xBA"         // U+E2FA lock
#define KORVANE_GLYPH_MAGNIFIER "\xEE\x8C\x8C"    // U+E30C magnifying-glass
#define KORVANE_GLYPH_PUSH_PIN "\xEE\x8F\xA2"     // U+E3E2 push-pin

namespace korvane::ui {

struct InlineGlyph {
  char32_t code;
  std::string_view utf8;
};
inline constexpr InlineGlyph kInlineGlyphs[] = {
    {0xE094, KORVANE_GLYPH_REFRESH},     {0xE20C, KORVANE_GLYPH_DOWNLOAD}, {0xE136, KORVANE_GLYPH_CARET_DOWN},
    {0xE248, KORVANE_GLYPH_FLOPPY_DISK}, {0xE2FA, KORVANE_GLYPH_LOCK},     {0xE30C, KORVANE_GLYPH_MAGNIFIER},
    {0xE3E2, KORVANE_GLYPH_PUSH_PIN},
};

// Symbols that labels write as text but no text face has: the proportional family draws each
// with the icon font's glyph of the same meaning.
struct SymbolStandIn {
  char32_t symbol;
  char32_t icon;
};
inline constexpr SymbolStandIn kSymbolStandIns[] = {
    {0x2328, 0xE2D8},  // keyboard
    {0x25A3, 0xE1D0},  // corners-out: fullscreen
    {0x274C, 0xE4F8},  // x-circle: failed
    {0x2795, 0xE3D4},  // plus
    {0x27F2, 0xE038},  // arrow-counter-clockwise: replay
    {0x27F3, 0xE036},  // arrow-clockwise: refresh
};

// Pictographs above U+FFFF that a drawing may hold as text: the GUI toolkit's characters are
// 16-bit, so they are painted with the icon font's glyph of the same meaning.
struct PictographStandIn {
  std::string_view pictograph;
  std::string_view icon;
};
inline constexpr PictographStandIn kPictographStandIns[] = {
    {"\xF0\x9F\x93\x8C", KORVANE_GLYPH_PUSH_PIN},  // U+1F4CC pushpin
};

// The text to paint for `text`: its icon stand-in when it is exactly one such pictograph.
constexpr std::string_view paintable_pictograph(std::string_view text) {
  for (const PictographStandIn& s : kPictographStandIns)
    if (text == s.pictograph) return s.icon;
  return text;
}

}  // namespace korvane::ui
