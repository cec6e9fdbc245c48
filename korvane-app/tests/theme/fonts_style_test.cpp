/*
 * Tests the font atlas, the style derived from theme and language, and the atlas file kept on
 * disk. The font and style tests run in a HeadlessGui context; the cache tests use CachedAtlas,
 * which ties an atlas and an ImGui context of its own to a folder. They first bake a reference,
 * which also writes the file, then build again from the folder as it was left, damaged or
 * replaced, and compare the two through expect_same_atlas. Pixels and glyph tables must agree byte
 * for byte. Folder names carry the process id, so parallel runs stay apart.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/fonts.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/style.h"
#include "korvane-core/kit/siphash.h"
#include "testing/file_kind.h"
#include "testing/gui/headless_gui.h"

namespace korvane::ui {
namespace {

using testing::HeadlessGui;

// Each source refers to the compiled-in bytes of its face: no copy, and nothing the atlas frees.
bool holds_face(const ImFontConfig& cfg, std::string_view name) {
  for (const FontData& d : font_data())
    if (d.name == name)
      return cfg.FontDataSize == static_cast<int>(d.bytes.size()) && cfg.FontData == d.bytes.data() &&
             !cfg.FontDataOwnedByAtlas;
  return false;
}

TEST(Fonts, FamiliesChainTheirFacesWithArabicFallback) {
  for (const FontData& d : font_data()) EXPECT_GT(d.bytes.size(), 100000u) << d.name;
  HeadlessGui gui;
  struct Case {
    FontFamily family;
    float size;
    std::vector<std::string_view> faces;
  };
  const Case cases[] = {
      {FontFamily::Proportional, 12.0f, {"Inter", "NotoArabic", "JetBrainsMono", "Phosphor"}},
      {FontFamily::Monospace, 11.5f, {"JetBrainsMono", "NotoArabic"}},
      {FontFamily::Bold, 12.0f, {"JetBrainsMonoBold", "Inter", "NotoArabic"}},
      {FontFamily::Phosphor, 12.0f, {"Phosphor"}},
      {FontFamily::Italic, 9.5f, {"InterItalic", "NotoArabic", "JetBrainsMono"}},
      {FontFamily::Italic, 10.0f, {"InterItalic", "NotoArabic", "JetBrainsMono"}},
      {FontFamily::Italic, 10.5f, {"InterItalic", "NotoArabic", "JetBrainsMono"}},
  };
  for (const Case& c : cases) {
    ImFont* f = find_font(c.family, c.size);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FontSize, c.size);
    ASSERT_EQ(f->ConfigDataCount, static_cast<short>(c.faces.size()));
    // The order counts: ImGui keeps the glyph of the earliest merged source, so in Bold, Inter
    // supplies only what JetBrainsMonoBold lacks.
    for (std::size_t i = 0; i < c.faces.size(); ++i)
      EXPECT_TRUE(holds_face(f->ConfigData[i], c.faces[i])) << c.faces[i];
    if (c.family != FontFamily::Phosphor) {
      // FindGlyph would return the fallback glyph for a missing character and hide the gap; the
      // NoFallback form returns null.
      EXPECT_NE(f->FindGlyphNoFallback(U'A'), nullptr);
      EXPECT_NE(f->FindGlyphNoFallback(0x0627), nullptr);  // alef
      EXPECT_NE(f->FindGlyphNoFallback(0xFE8E), nullptr);  // alef, final form
    }
  }
  // Bold is JetBrains Mono Bold: every Latin letter has the same advance.
  ImFont* bold = find_font(FontFamily::Bold, 12.0f);
  EXPECT_EQ(bold->FindGlyph(U'i')->AdvanceX, bold->FindGlyph(U'W')->AdvanceX);
  ImFont* body = find_font(FontFamily::Proportional, 12.0f);
  EXPECT_NE(body->FindGlyph(U'i')->AdvanceX, body->FindGlyph(U'W')->AdvanceX);
  EXPECT_EQ(ImGui::GetIO().FontDefault, body);
  // Small enough for any GL 3.3 driver's texture limit.
  EXPECT_LE(ImGui::GetIO().Fonts->TexWidth, 8192);
  EXPECT_LE(ImGui::GetIO().Fonts->TexHeight, 8192);
  // Nearest size at least as large, else the largest.
  EXPECT_EQ(find_font(FontFamily::Proportional, 12.2f)->FontSize, 13.0f);
  EXPECT_EQ(find_font(FontFamily::Phosphor, 90.0f)->FontSize, 32.0f);
  // The word mark's capitals are a face apart, never picked for ordinary text.
  EXPECT_EQ(find_font(FontFamily::Proportional, 90.0f)->FontSize, 16.0f);
  ASSERT_NE(wordmark_font(), nullptr);
  EXPECT_NE(wordmark_font()->FindGlyphNoFallback(U'K'), nullptr);
}

// Shaping swaps letters for presentation forms, so the text fonts need glyphs for those code
// points as well as for the plain letters.
TEST(Fonts, ShapedArabicDrawsWithArabicGlyphs) {
  HeadlessGui gui;
  const std::string shaped = shape_arabic_uncached("\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7");  // marhaban
  ASSERT_FALSE(shaped.empty());
  for (FontFamily fam : {FontFamily::Proportional, FontFamily::Monospace, FontFamily::Bold}) {
    ImFont* f = find_font(fam, 12.0f);
    const char* s = shaped.c_str();
    const char* end = s + shaped.size();
    while (s < end) {
      unsigned int cp = 0;
      // Decodes one character and returns its length in bytes, three for an Arabic presentation
      // form, so s moves to the next character's first byte.
      s += ImTextCharFromUtf8(&cp, s, end);
      if (cp == ' ') continue;
      EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(cp)), nullptr) << std::hex << cp;
    }
  }
  gui.frame([&](ImDrawList* dl) {
    ImGui::TextUnformatted(shaped.c_str());
    EXPECT_GT(dl->VtxBuffer.Size, 0);
  });
}

TEST(Fonts, EveryGlyphIconIsInTheIconFont) {
  HeadlessGui gui;
  ImFont* icons = find_font(FontFamily::Phosphor, 16.0f);
  ASSERT_NE(icons, nullptr);
  int glyphs = 0;
  for (std::size_t i = 0; i < kIconCount; ++i) {
    const IconInfo& info = icon_info(static_cast<Icon>(i));
    if (info.glyph == 0) continue;
    ++glyphs;
    EXPECT_NE(icons->FindGlyphNoFallback(static_cast<ImWchar>(info.glyph)), nullptr) << info.stem;
  }
  // The fixed count stops the test from passing when glyph entries turn to zero and are skipped;
  // adding an icon with a glyph means raising it.
  EXPECT_EQ(glyphs, 57);
}

// Takes the bytes from the highest down, in Color's own order: hex(0x10131D50) is {16, 19, 29,
// 80}.
constexpr Color hex(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

TEST(GuiStyle, DerivedFromThemeAndLanguage) {
  // One style object is used throughout, so each derivation also has to replace what the earlier
  // one left: dark_mode goes true, false, false, true.
  GuiStyle g;
  const ColorSet cobalt = *preset_colors(0);
  derive_theme_style(g, cobalt, Language::English);
  EXPECT_TRUE(g.dark_mode);
  EXPECT_EQ(g.window_shadow, (Shadow{0, 12, 32, 0, {0, 0, 0, 160}}));
  EXPECT_EQ(g.popup_shadow, (Shadow{0, 6, 20, 0, {0, 0, 0, 120}}));
  EXPECT_EQ(g.faint_bg, hex(0x10131D50));
  EXPECT_EQ(g.selection_fill, hex(0x00568037));
  EXPECT_EQ(g.panel_fill, cobalt.bg1);
  EXPECT_EQ(g.window_fill, cobalt.bg2);
  EXPECT_EQ(g.extreme_bg, cobalt.bg0);
  EXPECT_EQ(g.code_bg, cobalt.bg2);
  EXPECT_EQ(g.hyperlink, cobalt.accent);
  EXPECT_EQ(g.text_cursor, (Stroke{1.5f, cobalt.accent}));

  struct Row {
    WidgetState state;
    Color fill;
    Stroke bg, fg;
  };
  const Row rows[] = {
      {WidgetState::NonInteractive, cobalt.bg1, {1.0f, cobalt.border0}, {1.0f, cobalt.text0}},
      {WidgetState::Inactive, {0, 0, 0, 0}, {0.0f, {0, 0, 0, 0}}, {1.0f, cobalt.text0}},
      {WidgetState::Hovered, cobalt.bg3, {0.0f, {0, 0, 0, 0}}, {1.0f, cobalt.text0}},
      {WidgetState::Active, cobalt.accent, {0.0f, {0, 0, 0, 0}}, {1.5f, {255, 255, 255, 255}}},
      {WidgetState::Open, cobalt.bg3, {1.0f, cobalt.border1}, {1.0f, cobalt.text0}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(g.visuals(r.state), (WidgetVisuals{r.fill, r.fill, r.bg, r.fg, 0.0f, 0.0f})) << static_cast<int>(r.state);
  }

  derive_theme_style(g, *preset_colors(9), Language::English);  // Paper
  EXPECT_FALSE(g.dark_mode);
  EXPECT_EQ(g.window_shadow.color, (Color{0, 0, 0, 50}));
  EXPECT_EQ(g.popup_shadow.color, (Color{0, 0, 0, 40}));
  EXPECT_EQ(g.visuals(WidgetState::Active).fg_stroke.color, (Color{255, 255, 255, 255}));

  ColorSet custom = cobalt;
  // The first channel decides, with the switch between 127 and 128: 128 with the others at 0
  // counts as light, and 127 with the others at 255 still counts as dark. A test on average
  // brightness would give the opposite in both cases.
  custom.bg0 = {128, 0, 0, 255};
  derive_theme_style(g, custom, Language::English);
  EXPECT_FALSE(g.dark_mode);
  custom.bg0 = {127, 255, 255, 255};
  derive_theme_style(g, custom, Language::English);
  EXPECT_TRUE(g.dark_mode);
}

TEST(GuiStyle, ArabicEnlargesTextAndSpacing) {
  struct Expect {
    Language lang;
    Vec2 spacing, padding, interact;
    float margin;
    float sizes[5];
  };
  // Arabic adds one to each text size and grows the vertical distances: spacing and padding by 2,
  // interact height by 4. The menu margin grows by 2, and the horizontal half of each pair is the
  // same in both rows.
  const Expect cases[] = {
      {Language::English, {4, 3}, {7, 3}, {32, 20}, 4, {10.5f, 12, 12, 15, 11.5f}},
      {Language::Arabic, {4, 5}, {7, 5}, {32, 24}, 6, {11.5f, 13, 13, 16, 12.5f}},
  };
  for (const Expect& e : cases) {
    GuiStyle g;
    // An entry outside the five derived styles, to show that text_styles is updated in place and
    // not rebuilt.
    g.text_styles[static_cast<TextStyle>(9)] = {99.0f, FontFamily::Bold};  // left alone
    derive_theme_style(g, *preset_colors(0), e.lang);
    EXPECT_EQ(g.item_spacing, e.spacing);
    EXPECT_EQ(g.button_padding, e.padding);
    EXPECT_EQ(g.interact_size, e.interact);
    EXPECT_EQ(g.menu_margin, e.margin);
    EXPECT_EQ(g.indent, 12.0f);
    EXPECT_EQ(g.scroll, (ScrollStyle{true, 4, 2, 1}));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.text_styles[static_cast<TextStyle>(i)].size, e.sizes[i]) << i;
    EXPECT_EQ(g.text_styles[TextStyle::Monospace].family, FontFamily::Monospace);
    EXPECT_EQ(g.text_styles[TextStyle::Heading].family, FontFamily::Proportional);
    EXPECT_EQ(g.text_styles[static_cast<TextStyle>(9)].size, 99.0f);
  }
}

TEST(GuiStyle, AppliedToTheContextEveryFrame) {
  HeadlessGui gui;
  ThemeColors theme = default_theme();
  theme_colors_for_preset(theme, 0);
  auto u32 = [](ImGuiCol c) { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[c]); };

  gui.frame([&](ImDrawList*) {
    apply_theme_style(theme, Language::English, gui.ctx());
    EXPECT_EQ(ImGui::GetFont(), find_font(FontFamily::Proportional, 12.0f));
  });
  EXPECT_EQ(u32(ImGuiCol_WindowBg), kit::to_imu32(theme.bg2));
  EXPECT_EQ(u32(ImGuiCol_ButtonActive), kit::to_imu32(theme.accent));
  EXPECT_EQ(u32(ImGuiCol_TextSelectedBg), kit::to_imu32(hex(0x00568037)));
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 3.0f);
  EXPECT_EQ(ImGui::GetStyle().WindowRounding, 0.0f);

  // A language switch shows in the same frame; the style follows the frame's language.
  gui.frame([&](ImDrawList*) {
    // Stored before the call, because this overload of apply_theme_style is given no language and
    // has to find it through the context.
    store_current_language(gui.ctx(), Language::Arabic);
    apply_theme_style(theme, gui.ctx());
    EXPECT_EQ(ImGui::GetFont(), find_font(FontFamily::Proportional, 13.0f));
    EXPECT_EQ(text_style_font(TextStyle::Heading)->FontSize, 16.0f);
  });
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, 5.0f);

  // The chart-settings popups style only their content.
  gui.frame([&](ImDrawList*) {
    // The checks in the callback would pass unnoticed if it were never run; this flag proves it
    // was.
    bool ran = false;
    themed_popup_style(theme, [&] {
      ran = true;
      EXPECT_EQ(gui_style().selection_fill, kit::at_alpha(theme.accent, 46));
      EXPECT_EQ(gui_style().visuals(WidgetState::Hovered).fill, theme.bg2);
      EXPECT_EQ(u32(ImGuiCol_Button), kit::to_imu32(theme.bg1));
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(gui_style().selection_fill, hex(0x00568037));
    EXPECT_EQ(u32(ImGuiCol_Button), 0u);
  });
}

// An atlas built with a cache folder, for comparing a fresh bake with one read back.
struct CachedAtlas {
  // The context uses this object's own atlas and holds its address, so the object must not be
  // copied or moved. ImGui does not free an atlas passed in from outside; the destructor body ends
  // the context first and the atlas member goes after it.
  explicit CachedAtlas(const std::filesystem::path& dir) {
    ctx = ImGui::CreateContext(&atlas);
    init_fonts(ctx, dir.string());
  }
  ~CachedAtlas() { ImGui::DestroyContext(ctx); }
  ImFontAtlas atlas;
  ImGuiContext* ctx = nullptr;
};

// a is the reference and b the atlas under test. Sizes are asserted before the buffers are
// compared, because the memcmp lengths come from a and a smaller b would be read past its end. A
// failed ASSERT leaves only this function; the calling test goes on.
void expect_same_atlas(const ImFontAtlas& a, const ImFontAtlas& b) {
  ASSERT_EQ(a.TexWidth, b.TexWidth);
  ASSERT_EQ(a.TexHeight, b.TexHeight);
  ASSERT_NE(b.TexPixelsAlpha8, nullptr);
  EXPECT_EQ(std::memcmp(a.TexPixelsAlpha8, b.TexPixelsAlpha8, static_cast<std::size_t>(a.TexWidth) * a.TexHeight), 0);
  EXPECT_EQ(a.TexUvWhitePixel.x, b.TexUvWhitePixel.x);
  EXPECT_EQ(std::memcmp(a.TexUvLines, b.TexUvLines, sizeof a.TexUvLines), 0);
  EXPECT_EQ(a.CustomRects.Size, b.CustomRects.Size);
  EXPECT_TRUE(b.TexReady);
  ASSERT_EQ(a.Fonts.Size, b.Fonts.Size);
  for (int i = 0; i < a.Fonts.Size; ++i) {
    const ImFont& x = *a.Fonts[i];
    const ImFont& y = *b.Fonts[i];
    EXPECT_EQ(x.FontSize, y.FontSize) << i;
    EXPECT_EQ(x.Ascent, y.Ascent) << i;
    EXPECT_EQ(x.Descent, y.Descent) << i;
    EXPECT_EQ(x.FallbackChar, y.FallbackChar) << i;
    EXPECT_EQ(x.EllipsisChar, y.EllipsisChar) << i;
    EXPECT_EQ(x.FallbackAdvanceX, y.FallbackAdvanceX) << i;
    // ConfigData points into its own atlas's array, so the pointers differ while the offsets must
    // agree: an offset of 3 in a has to be 3 in b.
    EXPECT_EQ(x.ConfigData - a.ConfigData.Data, y.ConfigData - b.ConfigData.Data) << i;
    // The link back must name the new atlas, not a pointer carried over from the bake.
    EXPECT_EQ(y.ContainerAtlas, &b) << i;
    ASSERT_EQ(x.Glyphs.Size, y.Glyphs.Size) << i;
    EXPECT_EQ(std::memcmp(x.Glyphs.Data, y.Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(x.Glyphs.Size)),
              0);
    ASSERT_EQ(x.IndexAdvanceX.Size, y.IndexAdvanceX.Size) << i;
    EXPECT_EQ(std::memcmp(x.IndexAdvanceX.Data, y.IndexAdvanceX.Data, sizeof(float) * x.IndexAdvanceX.Size), 0);
    EXPECT_EQ(std::memcmp(x.Used4kPagesMap, y.Used4kPagesMap, sizeof x.Used4kPagesMap), 0);
    const char* text = "Korvane 123 \xd8\xa7";
    EXPECT_EQ(x.CalcTextSizeA(x.FontSize, 1e9f, 0, text).x, y.CalcTextSizeA(y.FontSize, 1e9f, 0, text).x) << i;
  }
}

TEST(Fonts, BakedAtlasKeptOnDiskReadsBackAsBuilt) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane-atlas-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Has the cache's name pattern with another key, while notes.txt does not fit the pattern. The
  // streams are temporaries, closed at the end of each statement, so both files are complete
  // before the bake starts.
  std::ofstream(dir / "font-atlas-00000000000000aa.bin") << "an older bake";
  std::ofstream(dir / "notes.txt") << "kept";
  CachedAtlas built(dir);  // nothing kept for these fonts: baked and written, the older bake removed
  // remove returns true only if the file was there. It also leaves the cache file alone in the
  // folder for the count below.
  EXPECT_TRUE(std::filesystem::remove(dir / "notes.txt"));  // other files stay
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename().string().rfind("font-atlas-", 0), 0u);
  std::ifstream in(files[0], std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  {
    CachedAtlas read(dir);
    expect_same_atlas(built.atlas, read.atlas);
    // The fonts are found as before.
    ImGui::SetCurrentContext(read.ctx);
    ImFont* f = find_font(FontFamily::Monospace, 12.5f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FontSize, 12.5f);
  }

  // A damaged file is refused: baked again and written anew.
  for (std::size_t cut : {good.size() / 2, good.size() - 3}) {
    std::string bad = good;
    // XOR with a nonzero value always changes the byte. The first cut falls in the middle of the
    // file, the second within the eight-byte hash at its end.
    bad[cut] = static_cast<char>(bad[cut] ^ 0x5a);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bad;
    CachedAtlas again(dir);
    expect_same_atlas(built.atlas, again.atlas);
    std::ifstream check(files[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>()), good);
  }
  // A whole file (its hash fits) that claims a texture larger than it holds is refused too.
  {
    // Drops the trailing hash so that it can be computed again over the changed bytes. Once it
    // matches, the claimed size, 16384 by 16384 or 268,435,456 pixels, is what has to be refused.
    std::string forged = good.substr(0, good.size() - sizeof(std::uint64_t));
    const int side = 16384;
    std::memcpy(forged.data() + 16, &side, sizeof side);  // after the magic and the key
    std::memcpy(forged.data() + 20, &side, sizeof side);
    const std::uint64_t hash = kit::siphash13(forged.data(), forged.size());
    forged.append(reinterpret_cast<const char*>(&hash), sizeof hash);
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << forged;
    CachedAtlas again(dir);
    expect_same_atlas(built.atlas, again.atlas);
  }
  std::filesystem::remove_all(dir);
}

TEST(Fonts, AtlasStartedAheadIsTakenAsBuilt) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane-atlas-ahead-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  CachedAtlas built(dir);
  start_fonts_ahead(dir.string());
  {
    CachedAtlas taken(dir);
    expect_same_atlas(built.atlas, taken.atlas);
    // ImGui leaves an already current context current when another is created, so GetIO needs this
    // switch to see the atlas of taken.
    ImGui::SetCurrentContext(taken.ctx);
    EXPECT_EQ(ImGui::GetIO().FontDefault, find_font(FontFamily::Proportional, 12.0f));
    // The stand-ins' remaps came along.
    for (const SymbolStandIn& s : kSymbolStandIns)
      EXPECT_EQ(ImGui::GetIO().FontDefault->FindGlyph(static_cast<ImWchar>(s.symbol))->Codepoint, s.icon);
  }
  CachedAtlas again(dir);  // taken once: later ones build as before
  expect_same_atlas(built.atlas, again.atlas);
  std::filesystem::remove_all(dir);
}

// The cache file holds the glyphs, their lookup tables and the pixels: damage anywhere in them, or a
// file cut short or run long, is refused and baked again; a read-back atlas rebuilds like any other.
TEST(Fonts, AtlasCacheDamagedAnywhereIsBakedAgain) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvane-atlas-damage-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  CachedAtlas built(dir);
  const auto file = std::filesystem::directory_iterator(dir)->path();
  std::ifstream in(file, std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  {
    CachedAtlas first(dir), second(dir);  // two atlases over one file, each read back
    expect_same_atlas(built.atlas, first.atlas);
    expect_same_atlas(built.atlas, second.atlas);
    // Clear frees the atlas's buffers and Build makes new ones, so what was read from the file
    // must be in memory that ImGui can release.
    first.atlas.Clear();
    first.atlas.AddFontDefault();
    ASSERT_TRUE(first.atlas.Build());
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Flips one bit in a new copy of good, so each case has a single damaged byte.
  const auto flipped = [&good](std::size_t at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x01);
    return bad;
  };
  // The offsets depend on the file's layout, and a format change may move what they hit. 24 bytes
  // end just after the two texture sides at 16 and 20, size - 100 lies ahead of the eight-byte
  // hash and size - 1 inside it.
  const Case cases[] = {
      {"a glyph", flipped(2000)},
      {"a lookup entry", flipped(good.size() / 8)},
      {"a pixel", flipped(good.size() - 100)},
      {"the check", flipped(good.size() - 1)},
      {"cut short", good.substr(0, good.size() / 2)},
      {"cut to its head", good.substr(0, 24)},
      {"one byte longer", good + '\0'},
  };
  for (const Case& c : cases) {
    // The temporary stream is closed at the semicolon, so the bytes are written out before the
    // atlas looks for them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    CachedAtlas again(dir);
    expect_same_atlas(built.atlas, again.atlas);
    std::ifstream check(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>()), good) << c.what;
  }
  std::filesystem::remove_all(dir);
}

// A FIFO or a device in the cache file's place (or a link to one) neither holds the bake nor
// takes its bytes: the atlas is baked as if nothing were kept, and what was there stays as it was.
TEST(Fonts, AtlasCacheThatIsNoFileIsBakedAgainUntouched) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("korvane-atlas-nofile-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  CachedAtlas built(dir);
  const fs::path file = fs::directory_iterator(dir)->path();
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    fs::path end;  // what the cache's name links to; empty: the name is a FIFO itself
  };
  for (const Case& c : {Case{"a FIFO", {}}, Case{"a link to a FIFO", fifo}, Case{"a link to /dev/zero", "/dev/zero"},
                        Case{"a link to /dev/null", "/dev/null"}}) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    if (c.end.empty())
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    else
      fs::create_symlink(c.end, file);
    // What lies at the end of the name: the FIFO itself or the link's target. Its kind is noted
    // before the bake, to be compared with what was set aside.
    const fs::path end = c.end.empty() ? file : c.end;
    const testing::FileKind before = testing::file_kind(end);
    // Opening a FIFO for reading blocks until a writer comes, so the build runs on another thread,
    // where the wait can be timed. This thread makes no ImGui call until the task is done. The
    // atlas comes back by pointer because its context holds its address.
    auto baked = std::async(std::launch::async, [&] { return std::make_unique<CachedAtlas>(dir); });
    if (baked.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      // A write end releases a reader blocked in open. With O_NONBLOCK this call does not wait
      // itself: it fails if the FIFO has no reader, hence the check before close.
      const int writer = ::open(end.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << "the bake waited on the cache file";
      baked.wait();
      if (writer >= 0) ::close(writer);
    }
    auto again = baked.get();
    expect_same_atlas(built.atlas, again->atlas);
    // What was there went aside by name; the bake is a file of its own.
    const auto aside = testing::set_aside_of(file);
    ASSERT_TRUE(aside);
    // symlink_status does not follow links, so a link left in place fails here even if it led to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_TRUE(testing::file_kind(*aside) == before);
    // Removes the FIFO or the link itself, not a link's target, so the next round finds only what
    // it set aside.
    fs::remove(*aside);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::ui
