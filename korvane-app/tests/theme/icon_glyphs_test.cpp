// Every pictogram the code names has a glyph (the icon table's are checked with the fonts):
// the inline label icons are in the icon font's character map and baked into the text faces,
// and each symbol written in a string literal of the terminal's sources can be drawn by the
// faces it is drawn with (else it shows as "?").
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-core/kit/atomic_file.h"
#include "testing/gui/headless_gui.h"

namespace korvane::ui {
namespace {

namespace fs = std::filesystem;

// The icon font's character map, read with FreeType from the embedded bytes.
std::set<char32_t> icon_font_cmap() {
  std::set<char32_t> out;
  // A missing Phosphor entry, or a failure in FreeType, ends in an empty set instead of an error,
  // so callers check the size before relying on it.
  std::span<const std::uint8_t> bytes;
  for (const FontData& d : font_data())
    if (d.name == "Phosphor") bytes = d.bytes;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (bytes.empty() || FT_Init_FreeType(&lib) != 0) return out;
  // FreeType reads a memory face in place and does not copy it, so the embedded bytes must stay
  // alive until FT_Done_Face.
  if (FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) == 0) {
    FT_UInt index = 0;
    // FreeType reports the end of the map through a glyph index of 0, not through the character
    // code.
    for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index))
      out.insert(static_cast<char32_t>(c));
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return out;
}

// Decodes the UTF-8 character at s[i] and moves i past it; i must be less than s.size(). The lead
// byte gives the length n, and 0x7F >> n keeps its payload bits. For E2 82 AC, n is 3 and the lead
// gives 2, then (2 << 6) | 0x02 = 0x82 and (0x82 << 6) | 0x2C = 0x20AC, with i advanced by 3.
char32_t decode_one(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<std::size_t>(n);
  return c;
}

// The bytes of each string literal of a C++ source, escapes decoded; comments, character
// literals and raw strings are skipped over.
std::vector<std::string> string_literals(std::string_view src) {
  std::vector<std::string> out;
  auto hex = [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; };
  for (std::size_t i = 0; i < src.size(); ++i) {
    if (src.compare(i, 2, "//") == 0) {
      // Leaves i on the line break, which the loop's own increment then passes. A quote inside the
      // comment is thus never seen as the start of a literal.
      i = src.find('\n', i);
      if (i == std::string_view::npos) break;
    } else if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string_view::npos) break;
      ++i;
    } else if (src[i] == '\'') {
      // Skipping character literals whole keeps a quoted double quote from opening a string; the
      // inner step over a backslash does the same for an escaped apostrophe.
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
    } else if (src.compare(i, 2, "R\"") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])))) {
      const std::size_t open = src.find('(', i);
      // The closing mark repeats the delimiter between the quote and the parenthesis: for R"x(a)x"
      // it is )x" and the text is a.
      const std::string close = ")" + std::string(src.substr(i + 2, open - i - 2)) + "\"";
      const std::size_t end = src.find(close, open);
      if (end == std::string_view::npos) break;
      // The text of a raw literal is collected as written, since backslashes have no special
      // meaning in it.
      out.emplace_back(src.substr(open + 1, end - open - 1));
      i = end + close.size() - 1;
    } else if (src[i] == '"') {
      std::string lit;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] != '\\') {
          lit += src[i];
          continue;
        }
        const char e = src[++i];
        if (e == 'x') {
          // Takes up to two hex digits and appends one raw byte, so a character spelled as
          // \xE2\x82\xAC comes together from three escapes.
          int v = 0, n = 0;
          while (n < 2 && hex(src[i + 1])) v = v * 16 + std::stoi(std::string(1, src[++i]), nullptr, 16), ++n;
          lit += static_cast<char>(v);
        } else if (e == 'u' || e == 'U') {
          // After the digits are read, i rests on the last of them and the loop's increment moves
          // on.
          const int n = e == 'u' ? 4 : 8;
          const char32_t c = static_cast<char32_t>(std::stoul(std::string(src.substr(i + 1, n)), nullptr, 16));
          i += static_cast<std::size_t>(n);
          std::string u;
          // Encodes the code point as UTF-8 so that decode_one can read it back. U+20AC takes the
          // three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
          if (c < 0x80) {
            u += static_cast<char>(c);
          } else if (c < 0x800) {
            u += static_cast<char>(0xC0 | (c >> 6));
            u += static_cast<char>(0x80 | (c & 0x3F));
          } else if (c < 0x10000) {
            u += static_cast<char>(0xE0 | (c >> 12));
            u += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            u += static_cast<char>(0x80 | (c & 0x3F));
          } else {
            u += static_cast<char>(0xF0 | (c >> 18));
            u += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            u += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            u += static_cast<char>(0x80 | (c & 0x3F));
          }
          lit += u;
        } else {
          // An escaped quote or backslash stands for itself here, so it neither ends the literal
          // nor starts another escape.
          lit += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
      }
      out.push_back(std::move(lit));
    }
  }
  return out;
}

fs::path source_root() {
  // A non-empty environment variable wins; otherwise four steps up from this file drop its name,
  // theme, tests and korvane-app.
  if (const char* s = std::getenv("KORVANE_SOURCE_DIR"); s != nullptr && *s != '\0') return s;
  return fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

TEST(IconGlyphs, InlineLabelIconsAreInTheIconFontAndTheTextFaces) {
  const std::set<char32_t> cmap = icon_font_cmap();
  // Stops here if the font could not be read, since an empty map would make each later lookup
  // fail.
  ASSERT_GT(cmap.size(), 1000u);
  testing::HeadlessGui gui;
  for (const InlineGlyph& g : kInlineGlyphs) {
    std::size_t at = 0;
    EXPECT_EQ(decode_one(g.utf8, at), g.code);
    // The whole string must be used up, so an inline label icon is exactly one character.
    EXPECT_EQ(at, g.utf8.size());
    EXPECT_TRUE(cmap.contains(g.code)) << std::hex << static_cast<unsigned>(g.code);
    for (float size : {10.5f, 12.0f, 16.0f})
      EXPECT_NE(find_font(FontFamily::Proportional, size)->FindGlyphNoFallback(static_cast<ImWchar>(g.code)), nullptr)
          << std::hex << static_cast<unsigned>(g.code) << " at " << size;
  }
  // A pictograph beyond 16 bits is painted with an icon the icon font has.
  for (const PictographStandIn& p : kPictographStandIns) {
    std::size_t at = 0;
    EXPECT_TRUE(cmap.contains(decode_one(p.icon, at))) << p.pictograph;
  }
  // A symbol no text face has is drawn with its stand-in's glyph.
  for (const SymbolStandIn& s : kSymbolStandIns) {
    EXPECT_TRUE(cmap.contains(s.icon)) << std::hex << static_cast<unsigned>(s.icon);
    for (float size : {10.5f, 12.0f, 16.0f}) {
      const ImFont* font = find_font(FontFamily::Proportional, size);
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(s.symbol));
      // Checked before the comparison below, because two null results would compare equal.
      ASSERT_NE(glyph, nullptr) << std::hex << static_cast<unsigned>(s.symbol) << " at " << size;
      // Equal pointers mean that both code points lead to the same glyph entry, not merely to
      // similar ones.
      EXPECT_EQ(glyph, font->FindGlyphNoFallback(static_cast<ImWchar>(s.icon)));
    }
  }
}

TEST(IconGlyphs, EverySymbolInTheSourcesCanBeDrawn) {
  const std::set<char32_t> cmap = icon_font_cmap();
  testing::HeadlessGui gui;
  const ImFont* text = find_font(FontFamily::Proportional, 12.0f);
  const fs::path root = source_root();
  ASSERT_TRUE(fs::exists(root / "korvane-app")) << root;
  std::vector<std::string> missing;
  for (const auto& e : fs::recursive_directory_iterator(root / "korvane-app")) {
    // The generic form has forward slashes on every platform, which the "/tests/" search depends
    // on.
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (!e.is_regular_file() || rel.find("/tests/") != std::string::npos) continue;
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    const auto src = kit::read_file_bytes(e.path());
    ASSERT_TRUE(src) << rel;
    for (const std::string& lit : string_literals(*src))
      for (std::size_t i = 0; i < lit.size();) {
        const std::size_t from = i;
        const char32_t c = decode_one(lit, i);
        const std::string_view one(lit.data() + from, i - from);
        if (c < 0x80 || c == 0xFEFF) continue;  // the byte-order mark of exported files is never drawn
        bool ok = false;
        if (paintable_pictograph(one) != one)
          ok = true;  // painted with its icon stand-in, checked above
        else if (c >= 0xE000 && c <= 0xF8FF)
          ok = cmap.contains(c);  // drawn with the icon family
        else
          ok = c <= 0xFFFF && text->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
        if (!ok) missing.push_back(rel + " U+" + fmt::format("{:04X}", static_cast<unsigned>(c)));
      }
  }
  // std::unique drops only neighbouring duplicates, so the sort must come first; a symbol used
  // often in one file is then reported once.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}

}  // namespace
}  // namespace korvane::ui
