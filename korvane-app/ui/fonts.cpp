#include "korvane-app/ui/fonts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-core/kit/atomic_file.h"
#include "korvane-core/kit/siphash.h"

extern "C" {
extern const unsigned char korvane_font_inter[];
extern const unsigned long long korvane_font_inter_size;
extern const unsigned char korvane_font_inter_italic[];
extern const unsigned long long korvane_font_inter_italic_size;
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

enum Face : std::uint8_t { Inter, JetBrainsMono, JetBrainsMonoBold, Phosphor, NotoArabic, InterItalic };

// Latin, Greek, Cyrillic, punctuation, currency, arrows, maths, box shapes and dingbats (the
// check and cross marks of script results).
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00, 0x1EFF, 0x2000,
                               0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF,
                               0x2300, 0x23FF, 0x2500, 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0};
// Arabic letters and both presentation-form blocks (shaping produces the latter).
const ImWchar kArabicRanges[] = {0x0600, 0x06FF, 0x0750, 0x077F, 0x08A0, 0x08FF, 0xFB50, 0xFDFF, 0xFE70, 0xFEFF, 0};
// The icon font's private-use block.
const ImWchar kIconRanges[] = {0xE000, 0xEFFF, 0};
// The few icons that text labels carry inline, and those that stand in for symbols no text
// face has, merged into the proportional family.
const auto kInlineIconRanges = [] {
  std::array<ImWchar, (std::size(kInlineGlyphs) + std::size(kSymbolStandIns)) * 2 + 1> r{};
  std::size_t n = 0;
  const auto add = [&](char32_t c) {
    r[n++] = static_cast<ImWchar>(c);
    r[n++] = static_cast<ImWchar>(c);
  };
  for (const InlineGlyph& g : kInlineGlyphs) add(g.code);
  for (const SymbolStandIn& s : kSymbolStandIns) add(s.icon);
  return r;
}();
// Symbols the proportional face lacks and the monospace face has: logic (and, or), the stop
// mark, the corner of the frame profile's cache row, the cross and the lightning of quick trading.
const ImWchar kMonospaceSymbolRanges[] = {0x2227, 0x2228, 0x2293, 0x2293, 0x2514, 0x2514,
                                          0x26A1, 0x26A1, 0x2715, 0x2715, 0};

constexpr std::string_view kProportional[] = {"Inter", "NotoArabic", "JetBrainsMono", "Phosphor"};
constexpr std::string_view kMonospace[] = {"JetBrainsMono", "NotoArabic"};
constexpr std::string_view kBold[] = {"JetBrainsMonoBold", "Inter", "NotoArabic"};
constexpr std::string_view kPhosphor[] = {"Phosphor"};
constexpr std::string_view kItalic[] = {"InterItalic", "NotoArabic", "JetBrainsMono"};

constexpr const char* kFamilyNames[] = {"Proportional", "Monospace", "Bold", "Phosphor", "Italic"};

// Sizes the text styles (English and Arabic) and the icon painter ask for.
constexpr float kProportionalSizes[] = {12.0f, 10.5f, 11.5f, 13.0f, 15.0f, 16.0f};
constexpr float kMonospaceSizes[] = {11.5f, 12.5f};
constexpr float kBoldSizes[] = {12.0f, 13.0f};
constexpr float kPhosphorSizes[] = {12.0f, 16.0f, 32.0f};
// Only the small notes are set in italic.
constexpr float kItalicSizes[] = {9.5f, 10.0f, 10.5f};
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
  if (name == "InterItalic") return InterItalic;
  return NotoArabic;
}

// The rasteriser sizes a face so that ascender - descender fills the pixel size. Faces
// with tall line metrics (Arabic, with room for stacked marks) would come out with much
// smaller letters than the face they back up, so fallbacks are sized by em instead.
float line_height_in_em(Face face) {
  static const auto ratios = [] {
    std::array<float, 6> r{};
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

// The atlas refers to the compiled-in bytes, which live as long as the program. Added as "not
// owned" it would copy the whole face once per source (some forty copies of up to a megabyte),
// so it is added as owned and then told it owns nothing, which it must never free.
void add_source(ImFontAtlas* atlas, const FontData& data, float pixels, ImFontConfig cfg, const ImWchar* ranges) {
  cfg.FontDataOwnedByAtlas = true;
  atlas->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.bytes.data()), static_cast<int>(data.bytes.size()), pixels,
                              &cfg, ranges);
  atlas->ConfigData.back().FontDataOwnedByAtlas = false;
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
    cfg.FontNo = 0;
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.GlyphOffset = ImVec2(0.0f, -0.0333f * size);
    std::snprintf(cfg.Name, sizeof cfg.Name, "%s@%g", kFamilyNames[static_cast<int>(family)], size);
    const ImWchar* ranges = !merge                  ? face_ranges(face)
                            : face == Phosphor      ? kInlineIconRanges.data()
                            : face == JetBrainsMono ? kMonospaceSymbolRanges
                                                    : face_ranges(face);
    add_source(atlas, data, pixels, cfg, ranges);
    merge = true;
  }
}

bool family_of(const ImFont* font, FontFamily& family) {
  if (font == nullptr || font->ConfigData == nullptr) return false;
  std::string_view name(font->ConfigData->Name);
  const auto at = name.find('@');
  if (at == std::string_view::npos) return false;
  name = name.substr(0, at);
  for (int i = 0; i < static_cast<int>(std::size(kFamilyNames)); ++i) {
    if (name == kFamilyNames[i]) {
      family = static_cast<FontFamily>(i);
      return true;
    }
  }
  return false;
}

// ---- the baked atlas on disk ---------------------------------------------------------------

constexpr char kAtlasMagic[8] = {'K', 'V', 'A', 'T', 'L', 'A', 'S', '2'};
// Glyphs, lookup tables and pixels start at this alignment in the file.
constexpr std::size_t kBlockAlign = 16;

class AtlasBytes {
 public:
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    put_bytes(&v, sizeof v);
  }
  void put_bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const char*>(p);
    out.append(b, n);
  }
  void put_block(const void* p, std::size_t n) {
    out.resize((out.size() + kBlockAlign - 1) / kBlockAlign * kBlockAlign, '\0');
    put_bytes(p, n);
  }
  std::string out;
};

// The file's check. It is ours and written whole (atomically), so this only has to catch a torn,
// damaged or foreign file, never a forger: four independent multiply-rotate lanes, which run at
// memory speed where a keyed hash took a good part of the read. Fed piece by piece, as the file
// is read; the same as over the whole at once.
class AtlasCheck {
 public:
  void write(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    total_ += n;
    if (pending_ != 0) {
      const std::size_t take = std::min(n, sizeof buf_ - pending_);
      std::memcpy(buf_ + pending_, p, take);
      pending_ += take;
      p += take;
      n -= take;
      if (pending_ < sizeof buf_) return;
      stripes(buf_, sizeof buf_);
      pending_ = 0;
    }
    const std::size_t whole = n / sizeof buf_ * sizeof buf_;
    stripes(p, whole);
    pending_ = n - whole;
    std::memcpy(buf_, p + whole, pending_);
  }
  std::uint64_t finish() const {
    std::uint64_t h = std::rotl(a0_, 1) + std::rotl(a1_, 7) + std::rotl(a2_, 12) + std::rotl(a3_, 18);
    h ^= static_cast<std::uint64_t>(total_) * k1;
    for (std::size_t i = 0; i < pending_; ++i) h = std::rotl(h ^ buf_[i], 11) * k1;
    h ^= h >> 33;
    h *= k2;
    h ^= h >> 29;
    return h;
  }

 private:
  static constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
  // `n` a multiple of 32. Lanes in locals of their own (members or an array went through memory).
  void stripes(const unsigned char* p, std::size_t n) {
    const auto word = [p](std::size_t at) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + at, sizeof w);
      return w;
    };
    const auto mix = [](std::uint64_t lane, std::uint64_t w) { return std::rotl(lane + w * k2, 31) * k1; };
    std::uint64_t a0 = a0_, a1 = a1_, a2 = a2_, a3 = a3_;
    for (std::size_t i = 0; i < n; i += 32) {
      a0 = mix(a0, word(i));
      a1 = mix(a1, word(i + 8));
      a2 = mix(a2, word(i + 16));
      a3 = mix(a3, word(i + 24));
    }
    a0_ = a0, a1_ = a1, a2_ = a2, a3_ = a3;
  }
  std::uint64_t a0_ = k1 + k2, a1_ = k2, a2_ = 0, a3_ = 0 - k1;
  std::size_t total_ = 0, pending_ = 0;
  unsigned char buf_[32] = {};
};

std::uint64_t atlas_checksum(const void* data, std::size_t n) {
  AtlasCheck c;
  c.write(data, n);
  return c.finish();
}

// Whether every entry of a lookup table is "none" (0xFFFF) or a glyph's index: the text painter
// indexes the glyphs with them unchecked. One pass of unsigned maxima (none wraps to 0).
[[gnu::optimize("tree-vectorize")]] bool lookups_in_range(const ImWchar* table, std::size_t n, int glyphs) {
  std::uint16_t worst = 0;
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, static_cast<std::uint16_t>(table[i] + 1u));
  return worst <= glyphs;
}

// What the bake depends on: the library versions and layouts, the atlas options, and each
// source's font bytes, size, ranges and options, in order. Fields one by one (no padding).
std::uint64_t atlas_key(const ImFontAtlas* atlas) {
  AtlasBytes k;
  k.put(IMGUI_VERSION_NUM);
  k.put(FREETYPE_MAJOR);
  k.put(FREETYPE_MINOR);
  k.put(FREETYPE_PATCH);
  k.put(sizeof(ImFontGlyph));
  k.put(sizeof(ImWchar));
  k.put(atlas->Flags);
  k.put(atlas->TexDesiredWidth);
  k.put(atlas->TexGlyphPadding);
  k.put(atlas->FontBuilderFlags);
  // Every source is a copy of one of the six faces, made by the code above: the faces are
  // hashed once each (hashing every source's copy took longer than reading the file back).
  for (const FontData& face : font_data()) {
    k.put(face.bytes.size());
    k.put(atlas_checksum(face.bytes.data(), face.bytes.size()));
  }
  for (const ImFontConfig& c : atlas->ConfigData) {
    k.put(c.FontDataSize);
    k.put(c.FontNo);
    k.put(c.SizePixels);
    k.put(c.OversampleH);
    k.put(c.OversampleV);
    k.put(c.PixelSnapH);
    k.put(c.GlyphExtraSpacing);
    k.put(c.GlyphOffset);
    k.put(c.GlyphMinAdvanceX);
    k.put(c.GlyphMaxAdvanceX);
    k.put(c.MergeMode);
    k.put(c.FontBuilderFlags);
    k.put(c.RasterizerMultiply);
    k.put(c.EllipsisChar);
    k.put_bytes(c.Name, std::strlen(c.Name) + 1);
    for (const ImWchar* r = c.GlyphRanges; r != nullptr && *r != 0; ++r) k.put(*r);
    k.put(ImWchar{0});
  }
  return kit::siphash13(k.out.data(), k.out.size());
}

std::filesystem::path atlas_file(std::string_view dir, std::uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "font-atlas-%016llx.bin", static_cast<unsigned long long>(key));
  return std::filesystem::path(std::string(dir)) / name;
}

// The file: magic, key, texture and packing data, each font's metrics, glyphs and lookup tables,
// the pixels, and a check of all before it, so a torn or altered file is refused.
bool write_atlas_cache(const ImFontAtlas* atlas, std::string_view dir, std::uint64_t key) {
  if (atlas->TexPixelsAlpha8 == nullptr || atlas->TexPixelsUseColors) return false;
  AtlasBytes b;
  b.put(kAtlasMagic);
  b.put(key);
  b.put(atlas->TexWidth);
  b.put(atlas->TexHeight);
  b.put(atlas->TexUvScale);
  b.put(atlas->TexUvWhitePixel);
  b.put(atlas->TexUvLines);
  b.put(atlas->PackIdMouseCursors);
  b.put(atlas->PackIdLines);
  b.put(atlas->CustomRects.Size);
  for (const ImFontAtlasCustomRect& r : atlas->CustomRects) {
    if (r.Font != nullptr) return false;  // a glyph of our own: not kept
    b.put(r.Width);
    b.put(r.Height);
    b.put(r.X);
    b.put(r.Y);
    b.put(r.GlyphID);
    b.put(r.GlyphAdvanceX);
    b.put(r.GlyphOffset);
  }
  b.put(atlas->Fonts.Size);
  for (const ImFont* f : atlas->Fonts) {
    if (f->IndexAdvanceX.Size != f->IndexLookup.Size) return false;
    const auto config_index = static_cast<int>(f->ConfigData - atlas->ConfigData.Data);
    b.put(config_index);
    b.put(f->ConfigDataCount);
    b.put(f->FontSize);
    b.put(f->Ascent);
    b.put(f->Descent);
    b.put(f->MetricsTotalSurface);
    b.put(f->FallbackChar);
    b.put(f->EllipsisChar);
    b.put(f->DotChar);
    b.put(f->Used4kPagesMap);
    b.put(f->Glyphs.Size);
    b.put(f->IndexLookup.Size);
    b.put_block(f->Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(f->Glyphs.Size));
    // The lookup tables span every code point up to the highest (Arabic forms, icons): building
    // them wrote megabytes of fresh memory on each start, where the file's pages are there.
    b.put_block(f->IndexAdvanceX.Data, sizeof(float) * static_cast<std::size_t>(f->IndexAdvanceX.Size));
    b.put_block(f->IndexLookup.Data, sizeof(ImWchar) * static_cast<std::size_t>(f->IndexLookup.Size));
  }
  b.put_block(atlas->TexPixelsAlpha8, static_cast<std::size_t>(atlas->TexWidth) * atlas->TexHeight);
  b.put(atlas_checksum(b.out.data(), b.out.size()));

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(std::string(dir)), ec);
  const auto path = atlas_file(dir, key);
  // The kit's temporary names are per process and call, so two terminals starting together
  // never write into one file.
  if (!kit::write_file_atomic(path, b.out)) return false;
  // Files of earlier fonts or sizes are never read again.
  for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    if (e.path() != path && name.rfind("font-atlas-", 0) == 0 && e.path().extension() == ".bin") {
      std::error_code ignored;
      std::filesystem::remove(e.path(), ignored);
    }
  }
  return true;
}

// The cache file read in order with plain reads, each part straight into the memory that keeps
// it (the atlas's own vectors and pixel buffer) and checked as it comes. Small fields come through
// a short buffer. The size is taken once: a file that ends sooner, or goes on past its check, is
// refused, as is one that does not check out.
class AtlasFileReader {
 public:
  AtlasFileReader() = default;
  AtlasFileReader(const AtlasFileReader&) = delete;
  AtlasFileReader& operator=(const AtlasFileReader&) = delete;
  bool open(const std::filesystem::path& path) {
    auto file = kit::ReadableFile::open(path);
    if (!file || file->size() < sizeof(std::uint64_t) || file->size() > std::numeric_limits<std::size_t>::max())
      return false;
    size_ = static_cast<std::size_t>(file->size());
    file_.emplace(std::move(*file));
    body_ = size_ - sizeof(std::uint64_t);
    return true;
  }
  template <class T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return get_bytes(&v, sizeof v);
  }
  bool get_bytes(void* dst, std::size_t n) {
    if (body_ - at_ < n) return false;
    at_ += n;
    auto* d = static_cast<char*>(dst);
    const std::size_t from_buf = std::min(n, buf_end_ - buf_at_);
    std::memcpy(d, buf_ + buf_at_, from_buf);
    buf_at_ += from_buf;
    check_.write(d, from_buf);
    d += from_buf;
    n -= from_buf;
    if (n == 0) return true;
    if (n < sizeof buf_) {
      buf_end_ = std::min(sizeof buf_, body_ - file_at_);
      if (!read_fully(buf_, buf_end_)) return false;
      std::memcpy(d, buf_, n);
      buf_at_ = n;
      check_.write(d, n);
      return true;
    }
    // Large parts go in pieces, each checked while it is still in the processor's cache.
    constexpr std::size_t kPiece = std::size_t{128} << 10;
    for (std::size_t piece = 0; n > 0; d += piece, n -= piece) {
      piece = std::min(n, kPiece);
      if (!read_fully(d, piece)) return false;
      check_.write(d, piece);
    }
    return true;
  }
  // `count` items of T into `v`, sized by the GUI's allocation first; false when the file is
  // too short for them (nothing is allocated then).
  template <class T>
  bool get_block(ImVector<T>& v, std::size_t count) {
    static_assert(alignof(T) <= kBlockAlign && std::is_trivially_copyable_v<T>);
    char pad[kBlockAlign];
    const std::size_t start = (at_ + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    if (start > body_ || (body_ - start) / sizeof(T) < count || !get_bytes(pad, start - at_)) return false;
    v.resize(static_cast<int>(count));
    return get_bytes(v.Data, count * sizeof(T));
  }
  // The body read to its end, its check matching, and nothing after it.
  bool finish() {
    std::uint64_t stored = 0;
    char past = 0;
    if (at_ != body_ || buf_at_ != buf_end_ || !read_fully(&stored, sizeof stored)) return false;
    auto more = file_->read_some(&past, 1);
    return more && *more == 0 && stored == check_.finish();
  }

 private:
  bool read_fully(void* dst, std::size_t n) {
    auto* d = static_cast<char*>(dst);
    while (n > 0) {
      auto got = file_->read_some(d, n);
      if (!got || *got == 0) return false;
      d += *got;
      n -= *got;
      file_at_ += *got;
    }
    return true;
  }
  std::optional<kit::ReadableFile> file_;
  std::size_t size_ = 0, body_ = 0;
  std::size_t at_ = 0;       // read by the caller
  std::size_t file_at_ = 0;  // read from the file
  AtlasCheck check_;
  char buf_[256];
  std::size_t buf_at_ = 0, buf_end_ = 0;
};

// Fills the atlas (its sources already added, nothing built) from the cache file; false leaves
// it untouched.
bool read_atlas_cache(ImFontAtlas* atlas, std::string_view dir, std::uint64_t key) {
  AtlasFileReader r;
  if (!r.open(atlas_file(dir, key))) return false;

  char magic[sizeof kAtlasMagic];
  std::uint64_t file_key = 0;
  int width = 0, height = 0, mouse_cursors = 0, lines = 0, rect_count = 0, font_count = 0;
  ImVec2 uv_scale, uv_white;
  ImVec4 uv_lines[IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1];
  if (!r.get(magic) || std::memcmp(magic, kAtlasMagic, sizeof magic) != 0 || !r.get(file_key) || file_key != key ||
      !r.get(width) || !r.get(height) || !r.get(uv_scale) || !r.get(uv_white) || !r.get(uv_lines) ||
      !r.get(mouse_cursors) || !r.get(lines) || !r.get(rect_count) || rect_count < 0 || rect_count > 4096)
    return false;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  ImVector<ImFontAtlasCustomRect> rects;
  rects.resize(rect_count);
  for (ImFontAtlasCustomRect& rect : rects) {
    rect.Font = nullptr;
    if (!r.get(rect.Width) || !r.get(rect.Height) || !r.get(rect.X) || !r.get(rect.Y) || !r.get(rect.GlyphID) ||
        !r.get(rect.GlyphAdvanceX) || !r.get(rect.GlyphOffset))
      return false;
  }
  if (!r.get(font_count) || font_count != atlas->Fonts.Size) return false;
  struct FontPart {
    int config_index = 0;
    short config_count = 0;
    float size = 0, ascent = 0, descent = 0;
    int surface = 0;
    ImWchar fallback = 0, ellipsis = 0, dot = 0;
    ImU8 pages[sizeof(ImFont::Used4kPagesMap)] = {};
    int glyph_count = 0, table_size = 0;
    ImVector<ImFontGlyph> glyphs;
    ImVector<float> advances;
    ImVector<ImWchar> lookup;
  };
  std::vector<FontPart> parts(static_cast<std::size_t>(font_count));
  for (FontPart& p : parts) {
    if (!r.get(p.config_index) || !r.get(p.config_count) || !r.get(p.size) || !r.get(p.ascent) || !r.get(p.descent) ||
        !r.get(p.surface) || !r.get(p.fallback) || !r.get(p.ellipsis) || !r.get(p.dot) || !r.get(p.pages) ||
        !r.get(p.glyph_count) || !r.get(p.table_size))
      return false;
    // Lookups index the glyphs unchecked, and are indexed by 16-bit code points.
    if (p.config_index < 0 || p.config_count < 1 || p.config_index + p.config_count > atlas->ConfigData.Size ||
        p.glyph_count < 0 || p.glyph_count >= 0xFFFF || p.table_size < 0 || p.table_size > IM_UNICODE_CODEPOINT_MAX + 1)
      return false;
    const auto glyph_count = static_cast<std::size_t>(p.glyph_count);
    const auto table_size = static_cast<std::size_t>(p.table_size);
    if (!r.get_block(p.glyphs, glyph_count) || !r.get_block(p.advances, table_size) ||
        !r.get_block(p.lookup, table_size))
      return false;
    for (const ImFontGlyph& g : p.glyphs)
      if (g.Codepoint > IM_UNICODE_CODEPOINT_MAX) return false;
    if (!lookups_in_range(p.lookup.Data, table_size, p.glyph_count)) return false;
  }
  // The pixels go straight into the buffer the atlas keeps, allocated as the GUI allocates it.
  ImVector<unsigned char> pixels;
  const std::size_t pixel_count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!r.get_block(pixels, pixel_count) || !r.finish()) return false;

  atlas->ClearTexData();
  atlas->TexPixelsAlpha8 = std::exchange(pixels.Data, nullptr);
  atlas->TexPixelsUseColors = false;
  atlas->TexWidth = width;
  atlas->TexHeight = height;
  atlas->TexUvScale = uv_scale;
  atlas->TexUvWhitePixel = uv_white;
  std::memcpy(atlas->TexUvLines, uv_lines, sizeof uv_lines);
  atlas->CustomRects.swap(rects);
  atlas->PackIdMouseCursors = mouse_cursors;
  atlas->PackIdLines = lines;
  for (int i = 0; i < font_count; ++i) {
    ImFont* f = atlas->Fonts[i];
    FontPart& p = parts[static_cast<std::size_t>(i)];
    f->ClearOutputData();
    f->ContainerAtlas = atlas;
    f->ConfigData = &atlas->ConfigData[p.config_index];
    f->ConfigDataCount = p.config_count;
    f->FontSize = p.size;
    f->Ascent = p.ascent;
    f->Descent = p.descent;
    f->MetricsTotalSurface = p.surface;
    f->FallbackChar = p.fallback;
    f->EllipsisChar = p.ellipsis;
    f->DotChar = p.dot;
    f->Glyphs.swap(p.glyphs);
    f->IndexAdvanceX.swap(p.advances);
    f->IndexLookup.swap(p.lookup);
    std::memcpy(f->Used4kPagesMap, p.pages, sizeof p.pages);
    // What BuildLookupTable leaves besides the tables, which were kept as it made them.
    f->FallbackGlyph = f->FindGlyphNoFallback(f->FallbackChar);
    f->FallbackAdvanceX = f->FallbackGlyph != nullptr ? f->FallbackGlyph->AdvanceX : 0.0f;
    f->DirtyLookupTables = false;
  }
  atlas->TexReady = true;
  return true;
}

}  // namespace

std::span<const FontData> font_data() {
  static const std::array<FontData, 6> data = {{
      {"Inter", embedded(korvane_font_inter, korvane_font_inter_size)},
      {"JetBrainsMono", embedded(korvane_font_jetbrains_mono, korvane_font_jetbrains_mono_size)},
      {"JetBrainsMonoBold", embedded(korvane_font_jetbrains_mono_bold, korvane_font_jetbrains_mono_bold_size)},
      {"Phosphor", embedded(korvane_font_phosphor, korvane_font_phosphor_size)},
      {"NotoArabic", embedded(korvane_font_noto_arabic, korvane_font_noto_arabic_size)},
      {"InterItalic", embedded(korvane_font_inter_italic, korvane_font_inter_italic_size)},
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
    case FontFamily::Italic:
      return kItalic;
  }
  return kProportional;
}

namespace {

// Every face at every size, read back from the cache folder or rasterised (and then kept there).
// Needs no GUI context.
void build_atlas(ImFontAtlas* atlas, std::string_view cache_dir) {
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  // The first font added is the default: 12-point proportional.
  for (float s : kProportionalSizes) add_family(atlas, FontFamily::Proportional, s);
  for (float s : kMonospaceSizes) add_family(atlas, FontFamily::Monospace, s);
  for (float s : kBoldSizes) add_family(atlas, FontFamily::Bold, s);
  for (float s : kPhosphorSizes) add_family(atlas, FontFamily::Phosphor, s);
  for (float s : kItalicSizes) add_family(atlas, FontFamily::Italic, s);
  if (const FontData& inter = font_data()[Inter]; !inter.bytes.empty()) {
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 1;
    cfg.GlyphOffset = ImVec2(0.0f, -0.0333f * kWordmarkSize);
    std::snprintf(cfg.Name, sizeof cfg.Name, "Wordmark@%g", kWordmarkSize);
    add_source(atlas, inter, kWordmarkSize, cfg, kCapitalRanges);
  }
  if (atlas->Fonts.empty()) atlas->AddFontDefault();
  if (cache_dir.empty()) {
    atlas->Build();
  } else {
    const std::uint64_t key = atlas_key(atlas);
    if (!read_atlas_cache(atlas, cache_dir, key)) {
      atlas->Build();
      write_atlas_cache(atlas, cache_dir, key);  // best effort: a read-only folder only costs the next start
    }
  }
  // Stand-ins are lookups, not glyphs: set on every build, baked or read back.
  for (ImFont* f : atlas->Fonts) {
    FontFamily family;
    if (!family_of(f, family) || family != FontFamily::Proportional) continue;
    for (const SymbolStandIn& s : kSymbolStandIns)
      f->AddRemapChar(static_cast<ImWchar>(s.symbol), static_cast<ImWchar>(s.icon));
  }
}

// Moves a built atlas into the context's: its fonts (with their lookups and sources), the
// packing data and the pixels; everything build_atlas sets. `from` is left empty.
void move_atlas(ImFontAtlas& from, ImFontAtlas& into) {
  into.Clear();
  into.FontBuilderIO = from.FontBuilderIO;
  into.FontBuilderFlags = from.FontBuilderFlags;
  into.Fonts.swap(from.Fonts);
  into.ConfigData.swap(from.ConfigData);
  into.CustomRects.swap(from.CustomRects);
  for (ImFont* f : into.Fonts) f->ContainerAtlas = &into;
  into.TexPixelsAlpha8 = std::exchange(from.TexPixelsAlpha8, nullptr);
  into.TexPixelsRGBA32 = std::exchange(from.TexPixelsRGBA32, nullptr);
  into.TexPixelsUseColors = from.TexPixelsUseColors;
  into.TexWidth = from.TexWidth;
  into.TexHeight = from.TexHeight;
  into.TexUvScale = from.TexUvScale;
  into.TexUvWhitePixel = from.TexUvWhitePixel;
  std::memcpy(into.TexUvLines, from.TexUvLines, sizeof into.TexUvLines);
  into.PackIdMouseCursors = from.PackIdMouseCursors;
  into.PackIdLines = from.PackIdLines;
  into.TexReady = from.TexReady;
  from.Clear();
}

struct FontsAhead {
  std::mutex mutex;
  std::string cache_dir;
  std::future<std::unique_ptr<ImFontAtlas>> atlas;
};

FontsAhead& fonts_ahead() {
  static FontsAhead a;
  return a;
}

// The atlas started ahead for `cache_dir`, once; null when none was (or for another folder).
std::unique_ptr<ImFontAtlas> take_fonts_ahead(std::string_view cache_dir) {
  FontsAhead& a = fonts_ahead();
  std::lock_guard lock(a.mutex);
  if (!a.atlas.valid() || a.cache_dir != cache_dir) return nullptr;
  return a.atlas.get();
}

}  // namespace

void start_fonts_ahead(std::string_view cache_dir) {
  FontsAhead& a = fonts_ahead();
  std::lock_guard lock(a.mutex);
  if (a.atlas.valid()) return;
  a.cache_dir = std::string(cache_dir);
  a.atlas = std::async(std::launch::async, [dir = a.cache_dir] {
    auto atlas = std::make_unique<ImFontAtlas>();
    build_atlas(atlas.get(), dir);
    return atlas;
  });
}

void init_fonts(ImGuiContext* ctx, std::string_view cache_dir) {
  if (ctx == nullptr) return;
  ImFontAtlas* atlas = ctx->IO.Fonts;
  auto ahead = take_fonts_ahead(cache_dir);
  // Built with the options of a fresh atlas: taken only into one that has them too.
  if (ahead && ahead->Flags == atlas->Flags && ahead->TexDesiredWidth == atlas->TexDesiredWidth &&
      ahead->TexGlyphPadding == atlas->TexGlyphPadding)
    move_atlas(*ahead, *atlas);
  else
    build_atlas(atlas, cache_dir);
  ctx->IO.FontDefault = atlas->Fonts[0];
}

namespace {

// Text is measured and painted thousands of times a frame: each font's family is read from its
// name once per set of fonts, and each asked (family, size) is answered once.
struct FontLookup {
  struct Known {
    ImFont* font;
    const ImFontConfig* config;
    float size;
    int family;  // -1: none of ours
  };
  struct Answer {
    int family = -1;
    float size = 0;
    ImFont* font = nullptr;
  };
  // Answers in a table by (family, size): a frame asks a dozen or so sizes, over and over.
  static constexpr std::size_t kAnswerSlots = 64;
  static std::size_t answer_slot(int family, float size) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &size, sizeof bits);
    return ((bits ^ static_cast<std::uint32_t>(family)) * 2654435761u) >> 26;
  }
  const ImFontAtlas* atlas = nullptr;
  const ImGuiContext* checked_ctx = nullptr;
  int checked_frame = -1;
  std::vector<Known> fonts;
  std::array<Answer, kAnswerSlots> answers{};

  bool still_holds(const ImFontAtlas& a) const {
    if (&a != atlas || static_cast<std::size_t>(a.Fonts.Size) != fonts.size()) return false;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      const ImFont* f = a.Fonts[static_cast<int>(i)];
      if (f != fonts[i].font || f->ConfigData != fonts[i].config || f->FontSize != fonts[i].size) return false;
    }
    return true;
  }

  void take(const ImFontAtlas& a) {
    atlas = &a;
    fonts.clear();
    answers.fill({});
    for (ImFont* f : a.Fonts) {
      FontFamily fam;
      fonts.push_back({f, f->ConfigData, f->FontSize, family_of(f, fam) ? static_cast<int>(fam) : -1});
    }
  }

  ImFont* pick(int family, float size) const {
    ImFont* best_above = nullptr;
    ImFont* largest = nullptr;
    for (const Known& k : fonts) {
      if (k.family != family) continue;
      ImFont* f = k.font;
      if (f->FontSize >= size - 0.01f && (best_above == nullptr || f->FontSize < best_above->FontSize)) best_above = f;
      if (largest == nullptr || f->FontSize > largest->FontSize) largest = f;
    }
    return best_above != nullptr ? best_above : largest;
  }
};

thread_local FontLookup tl_font_lookup;

const ImGuiID kFontLookupOwner = ImHashStr("korvane.font_lookup");

// A context that ends is never taken for a later one made at the same address.
void forget_context(ImGuiContext* ctx, ImGuiContextHook*) {
  if (tl_font_lookup.checked_ctx == ctx) tl_font_lookup.checked_ctx = nullptr;
}

void watch_context_end(ImGuiContext* ctx) {
  for (const ImGuiContextHook& h : ctx->Hooks)
    if (h.Owner == kFontLookupOwner) return;
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Owner = kFontLookupOwner;
  hook.Callback = forget_context;
  ImGui::AddContextHook(ctx, &hook);
}

}  // namespace

ImFont* find_font(FontFamily family, float size) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr || ctx->IO.Fonts == nullptr) return nullptr;
  const ImFontAtlas& atlas = *ctx->IO.Fonts;
  FontLookup& lookup = tl_font_lookup;
  // Fonts change only while the atlas is unlocked (between frames), so inside a frame one check
  // of the font list per context and frame is enough.
  const bool checked =
      atlas.Locked && &atlas == lookup.atlas && ctx == lookup.checked_ctx && ctx->FrameCount == lookup.checked_frame;
  if (!checked) {
    if (!lookup.still_holds(atlas)) lookup.take(atlas);
    if (atlas.Locked) {
      if (ctx != lookup.checked_ctx) watch_context_end(ctx);
      lookup.checked_ctx = ctx;
    } else {
      lookup.checked_ctx = nullptr;
    }
    lookup.checked_frame = ctx->FrameCount;
  }
  const int fam = static_cast<int>(family);
  // Sizes scaled by a zoom can be many: a size asked later takes its slot over.
  FontLookup::Answer& a = lookup.answers[FontLookup::answer_slot(fam, size)];
  if (a.family != fam || a.size != size) a = {fam, size, lookup.pick(fam, size)};
  return a.font;
}

ImFont* wordmark_font() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (ctx == nullptr || ctx->IO.Fonts == nullptr) return nullptr;
  for (ImFont* f : ctx->IO.Fonts->Fonts)
    if (f->ConfigData != nullptr && std::string_view(f->ConfigData->Name).starts_with("Wordmark@")) return f;
  return find_font(FontFamily::Proportional, 16.0f);
}

}  // namespace korvane::ui
