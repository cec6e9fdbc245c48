#include "korvane-app/ui/fonts.h"

#include <array>
#include <cstdio>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

extern "C" {
extern const unsigned char korvane_font_inter[];
extern const unsigned long long korvane_font_inter_size;
extern const unsigned char korvane_font_jetbrains_mono[];
extern const unsigned long long korvane_font_jetbrains_mono_size;
extern const unsigned char korvane_font_jetbrains_mono_bold[];
extern const unsigned long long korvane_font_jetbrains_mono_bold_size;
extern const unsigned char korvane_font_phosphor[];
extern const unsigned long long korvane_font_phosphor_size;
extern const unsigned char korvane_font_noto_arabic[];
extern const unsigned long long korvane_font_noto_arabic_size;
}

namespace korvane::ui {
namespace {

// The embedding appends one zero byte after the data.
std::span<const std::uint8_t> embedded(const unsigned char* data, unsigned long long size) {
  return {data, size > 0 ? static_cast<std::size_t>(size - 1) : 0};
}

enum Face : std::uint8_t { Inter, JetBrainsMono, JetBrainsMonoBold, Phosphor, NotoArabic };

// Latin, Greek, Cyrillic, punctuation, currency, arrows, maths, box shapes and dingbats (the
// check and cross marks of script results).
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF, 0x2000,
                               0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF,
                               0x2300, 0x23FF, 0x2500, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0};
// Arabic letters and both presentation-form blocks (shaping produces the latter).
const ImWchar kArabicRanges[] = {0x0600, 0x06FF, 0x0750, 0x077F, 0x08A0, 0x08FF, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0};
// The icon font's private-use block.
const ImWchar kIconRanges[] = {0xE000, 0xEFFF, 0};

constexpr std::string_view kProportional[] = {"Inter", "NotoArabic"};
constexpr std::string_view kMonospace[] = {"JetBrainsMono", "NotoArabic"};
constexpr std::string_view kBold[] = {"JetBrainsMonoBold", "Inter", "NotoArabic"};
constexpr std::string_view kPhosphor[] = {"Phosphor"};

constexpr const char* kFamilyNames[] = {"Proportional", "Monospace", "Bold", "Phosphor"};

// Sizes the text styles (English and Arabic) and the icon painter ask for.
constexpr float kProportionalSizes[] = {12.0f, 10.5f, 11.5f, 13.0f, 15.0f, 16.0f};
constexpr float kMonospaceSizes[] = {11.5f, 12.5f};
constexpr float kBoldSizes[] = {12.0f, 13.0f};
constexpr float kPhosphorSizes[] = {12.0f, 16.0f, 32.0f};
// The chart watermark's word is large; its capitals get a face of their own.
constexpr float kWordmarkSize = 64.0f;
const ImWchar kCapitalRanges[] = {'A', 'Z', 0};

const ImWchar* face_ranges(Face f) {
  switch (f) {
    case Phosphor:
      return kIconRanges;
    case NotoArabic:
      return kArabicRanges;
    default:
      return kTextRanges;
  }
}

Face face_of(std::string_view name) {
  if (name == "Inter") return Inter;
  if (name == "JetBrainsMono") return JetBrainsMono;
  if (name == "JetBrainsMonoBold") return JetBrainsMonoBold;
  if (name == "Phosphor") return Phosphor;
  return NotoArabic;
}

// The rasteriser sizes a face so that ascender - descender fills the pixel size. Faces
// with tall line metrics (Arabic, with room for stacked marks) would come out with much
// smaller letters than the face they back up, so fallbacks are sized by em instead.
float line_height_in_em(Face face) {
  static const auto ratios = [] {
    std::array<float, 5> r{};
    r.fill(1.0f);
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return r;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const auto bytes = font_data()[i].bytes;
      FT_Face f = nullptr;
      if (bytes.empty() || FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &f) != 0)
        continue;
      if (f->units_per_EM > 0 && f->ascender - f->descender > 0)
        r[i] = static_cast<float>(f->ascender - f->descender) / static_cast<float>(f->units_per_EM);
      FT_Done_Face(f);
    }
    FT_Done_FreeType(lib);
    return r;
  }();
  return ratios[face];
}

void add_family(ImFontAtlas* atlas, FontFamily family, float size) {
  const auto faces = family_faces(family);
  bool merge = false;
  float em = 0.0f;  // the primary face's em in pixels
  for (std::string_view name : faces) {
    const Face face = face_of(name);
    const FontData& data = font_data()[face];
    if (data.bytes.empty()) continue;  // face missing from the build
    if (!merge) em = size / line_height_in_em(face);
    const float pixels = merge ? em * line_height_in_em(face) : size;
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.FontNo = 0;
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.GlyphOffset = ImVec2(0.0f, -0.0333f * size);
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s@%g", kFamilyNames[static_cast<int>(family)], size);
    atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.bytes.data()), static_cast<int>(data.bytes.size()),
                                pixels, &cfg, face_ranges(face));
    merge = true;
  }
}

bool family_of(const ImFont* font, FontFamily& family) {
  if (font == nullptr || font->ConfigData == nullptr) return false;
  std::string_view name(font->ConfigData->Name);
  const auto at = name.find('@');
  if (at == std::string_view::npos) return false;
  name = name.substr(0, at);
  for (int i = 0; i < 4; ++i) {
    if (name == kFamilyNames[i]) {
      family = static_cast<FontFamily>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

std::span<const FontData> font_data() {
  static const std::array<FontData, 5> data = {{
      {"Inter", embedded(korvane_font_inter, korvane_font_inter_size)},
      {"JetBrainsMono", embedded(korvane_font_jetbrains_mono, korvane_font_jetbrains_mono_size)},
      {"JetBrainsMonoBold", embedded(korvane_font_jetbrains_mono_bold, korvane_font_jetbrains_mono_bold_size)},
      {"Phosphor", embedded(korvane_font_phosphor, korvane_font_phosphor_size)},
      {"NotoArabic", embedded(korvane_font_noto_arabic, korvane_font_noto_arabic_size)},
  }};
  return data;
}

std::span<const std::string_view> family_faces(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional:
      return kProportional;
    case FontFamily::Monospace:
      return kMonospace;
    case FontFamily::Bold:
      return kBold;
    case FontFamily::Phosphor:
      return kPhosphor;
  }
  return kProportional;
}

void init_fonts(ImGuiContext* ctx) {
  if (ctx == nullptr) return;
  ImFontAtlas* atlas = ctx->IO.Fonts;
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // The first font added is the default: 12-point proportional.
  for (float s : kProportionalSizes) add_family(atlas, FontFamily::Proportional, s);
  for (float s : kMonospaceSizes) add_family(atlas, FontFamily::Monospace, s);
  for (float s : kBoldSizes) add_family(atlas, FontFamily::Bold, s);
  for (float s : kPhosphorSizes) add_family(atlas, FontFamily::Phosphor, s);
  if (const FontData& inter = font_data()[Inter]; !inter.bytes.empty()) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.GlyphOffset = ImVec2(0.0f, -0.0333f * kWordmarkSize);
    std::snprintf(cfg.Name, sizeof cfg.Name, "Wordmark@%g", kWordmarkSize);
    atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(inter.bytes.data()), static_cast<int>(inter.bytes.size()),
                                kWordmarkSize, &cfg, kCapitalRanges);
  }
  if (atlas->Fonts.empty()) atlas->AddFontDefault();
  atlas->Build();
  ctx->IO.FontDefault = atlas->Fonts[0];
}

ImFont* find_font(FontFamily family, float size) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr || ctx->IO.Fonts == nullptr) return nullptr;
  ImFont* best_above = nullptr;
  ImFont* largest = nullptr;
  for (ImFont* f : ctx->IO.Fonts->Fonts) {
    FontFamily fam;
    if (!family_of(f, fam) || fam != family) continue;
    if (f->FontSize >= size - 0.01f && (best_above == nullptr || f->FontSize < best_above->FontSize)) best_above = f;
    if (largest == nullptr || f->FontSize > largest->FontSize) largest = f;
  }
  return best_above != nullptr ? best_above : largest;
}

ImFont* wordmark_font() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr || ctx->IO.Fonts == nullptr) return nullptr;
  for (ImFont* f : ctx->IO.Fonts->Fonts)
    if (f->ConfigData != nullptr && std::string_view(f->ConfigData->Name).starts_with("Wordmark@")) return f;
  return find_font(FontFamily::Proportional, 16.0f);
}

}  // namespace korvane::ui
