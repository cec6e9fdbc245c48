#pragma once
// The compiled-in font faces and the families built from them: proportional (Inter),
// monospace (JetBrains Mono), "Bold" (JetBrains Mono Bold), "Phosphor" (icons) and italic
// (Inter Italic, for the small notes). Every
// text family falls back to Noto Sans Arabic so shaped Arabic shows in any of them; the
// proportional one also carries the icons that labels write inline (icon_glyphs.h).

#include <cstdint>
#include <span>
#include <string_view>

struct ImGuiContext;
struct ImFont;

namespace korvane::ui {

enum class FontFamily : std::uint8_t { Proportional, Monospace, Bold, Phosphor, Italic };

struct FontData {
  // "Inter", "JetBrainsMono", "JetBrainsMonoBold", "Phosphor", "NotoArabic", "InterItalic"
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

// The six faces in registration order.
std::span<const FontData> font_data();
// The faces of a family, first choice first.
std::span<const std::string_view> family_faces(FontFamily family);

// Installs the families in the context's font atlas at the sizes the text styles and
// icons use, and makes the 12-point proportional face the default. Runs once, before the
// first frame. With a cache folder, the baked atlas is kept there (one file per set of font
// files, sizes and ranges) and read back on the next start in place of rasterising again.
// A context-free atlas started ahead for the same folder (start_fonts_ahead) is waited for and
// taken instead of building here.
void init_fonts(ImGuiContext* ctx, std::string_view cache_dir = {});
// Builds (reads back) the atlas for `cache_dir` on a thread of its own while the window and
// its GL context are made; the first init_fonts with that folder takes it. Once per process.
void start_fonts_ahead(std::string_view cache_dir);

// The baked face of a family nearest to `size` (the smallest at least as large, else the
// largest) in the current context's atlas; nullptr when init_fonts has not run.
ImFont* find_font(FontFamily family, float size);
// Inter capitals at a large size, for the chart's word mark.
ImFont* wordmark_font();

}  // namespace korvane::ui
