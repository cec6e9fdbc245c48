/*
 * Drops the marks from Arabic text, cuts it at paragraph separators and has FriBidi join, shape
 * and reorder each paragraph. Every entry point relies on run_pipeline for this: shape_arabic
 * keeps its results in a process-wide cache, and shape_arabic_uncached skips the work for text
 * with no Arabic character. shape_arabic_wrapped shapes and measures each candidate line, since
 * joining changes the width.
 */
#include "korvane-app/ui/arabic_shaping.h"

#include <algorithm>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include <fribidi.h>

#include "korvane-core/kit/utf8.h"

namespace korvane::ui {

namespace {

constexpr FriBidiChar kAlef = 0x0627;
constexpr FriBidiChar kLam = 0x0644;
constexpr FriBidiChar kHeh = 0x0647;
constexpr FriBidiChar kAllahLigature = 0xFDF2;
constexpr FriBidiChar kHamza = 0x0621;
constexpr FriBidiChar kHamzaIsolated = 0xFE80;

bool is_haraka(char32_t c) {
  return (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x06DF && c <= 0x06E8) || (c >= 0x06EA && c <= 0x06ED) || (c >= 0x08D3 && c <= 0x08E1) ||
         (c >= 0x08E3 && c <= 0x08FF);
}

// Arabic digits, punctuation and the presentation forms written by shaping pass too, so text
// already shaped would be reordered a second time.
bool is_arabic_letter_range(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The word Allah standing on its own (its alef joined to nothing before, its heh to
// nothing after) becomes the one ligature; the three letters it swallows become fill
// characters that are dropped after reordering.
void form_allah(std::vector<FriBidiChar>& s, const std::vector<FriBidiArabicProp>& props) {
  for (std::size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] != kAlef || s[i + 1] != kLam || s[i + 2] != kLam || s[i + 3] != kHeh) continue;
    // The props already reflect the neighbours: a beh before the alef or a meem after the heh
    // leaves its bit set, and the word stays as letters.
    if ((props[i] & FRIBIDI_MASK_JOINS_RIGHT) || (props[i + 3] & FRIBIDI_MASK_JOINS_LEFT)) continue;
    s[i] = kAllahLigature;
    s[i + 1] = s[i + 2] = s[i + 3] = FRIBIDI_CHAR_FILL;
    i += 3;
  }
}

// One paragraph (no separator inside), shaped and reordered in place.
void shape_paragraph(std::vector<FriBidiChar>& s) {
  const auto n = static_cast<FriBidiStrIndex>(s.size());
  if (n == 0) return;
  std::vector<FriBidiCharType> types(s.size());
  std::vector<FriBidiBracketType> brackets(s.size());
  std::vector<FriBidiLevel> levels(s.size());
  std::vector<FriBidiArabicProp> props(s.size());
  fribidi_get_bidi_types(s.data(), n, types.data());
  fribidi_get_bracket_types(s.data(), n, types.data(), brackets.data());
  FriBidiParType base = FRIBIDI_PAR_ON;  // direction from the first strong character
  // Also resolves base, which the reordering takes. On failure the paragraph stays unshaped and in
  // logical order.
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) return;
  fribidi_get_joining_types(s.data(), n, props.data());
  fribidi_join_arabic(types.data(), n, levels.data(), props.data());
  // Needs the joins settled, yet must precede fribidi_shape, which replaces the plain letters
  // compared here.
  form_allah(s, props);
  const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
  fribidi_shape(flags, levels.data(), n, props.data(), s.data());
  // FriBiDi leaves non-joining letters alone; the lone hamza still gets its isolated form.
  std::replace(s.begin(), s.end(), kHamza, kHamzaIsolated);
  // On failure (out of memory) the shaped text stays in logical order.
  [[maybe_unused]] const FriBidiLevel max_level =
      fribidi_reorder_line(flags, types.data(), n, 0, base, levels.data(), s.data(), nullptr);
  // Lam-alef ligatures leave fill characters too. They go only now because types and levels run
  // parallel to s until it is reordered.
  std::erase(s, FriBidiChar{FRIBIDI_CHAR_FILL});
}

std::string run_pipeline(std::string_view text) {
  std::string out;
  // A plain Arabic letter takes two bytes in UTF-8 and a presentation form three, so 20 bytes can
  // become 30.
  out.reserve(text.size() * 3 / 2);
  std::vector<FriBidiChar> para;
  auto flush = [&] {
    shape_paragraph(para);
    for (const FriBidiChar c : para) kit::append_utf8(out, static_cast<char32_t>(c));
    para.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = kit::next_code_point(text, i);
    // With the marks gone, form_allah finds its four letters side by side even where a shadda
    // stood between them.
    if (is_haraka(c)) continue;
    // The separator stays outside the paragraph, so reordering can't move it.
    if (fribidi_get_bidi_type(c) == FRIBIDI_TYPE_BS) {
      flush();
      kit::append_utf8(out, c);
      continue;
    }
    para.push_back(c);
  }
  flush();
  return out;
}

// Compares the address, not the characters, so the memory must never be changed or reused. The
// size tells a text from its own prefix.
struct Identity {
  const char* data;
  std::size_t size;
  bool operator==(const Identity&) const = default;
};

struct IdentityHash {
  std::size_t operator()(const Identity& id) const noexcept {
    return std::hash<const void*>{}(id.data) ^ (std::hash<std::size_t>{}(id.size) * 31);
  }
};

struct Cache {
  std::shared_mutex mutex;
  // A short string holds its characters inside the node, so returned views also depend on no entry
  // being erased or overwritten.
  std::unordered_map<Identity, std::string, IdentityHash> copies;  // nodes never move
};

Cache& cache() {
  static auto* c = new Cache;  // never destroyed: views into it outlive static destructors
  return *c;
}

}  // namespace

std::string_view shape_arabic(std::string_view static_text) {
  const Identity id{static_text.data(), static_text.size()};
  Cache& c = cache();
  {
    std::shared_lock lock(c.mutex);
    if (auto it = c.copies.find(id); it != c.copies.end()) return it->second;
  }
  // Shaped with no lock held, so readers aren't kept waiting. Two threads may both shape one text;
  // try_emplace then ignores the later result.
  std::string shaped = run_pipeline(static_text);
  shaped.shrink_to_fit();
  std::unique_lock lock(c.mutex);
  auto [it, inserted] = c.copies.try_emplace(id, std::move(shaped));
  return it->second;  // the first stored copy wins
}

std::string shape_arabic_uncached(std::string_view text) {
  std::size_t i = 0;
  bool arabic = false;
  while (i < text.size() && !arabic) arabic = is_arabic_letter_range(kit::next_code_point(text, i));
  if (!arabic) return std::string(text);
  return run_pipeline(text);
}

std::vector<std::string> shape_arabic_wrapped(std::string_view text, float width,
                                              const std::function<float(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <=, a final line break still yields its empty last line: "a\n" gives "a" and "", and
  // empty text gives one empty line.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view para = text.substr(start, end - start);
    std::string line, shaped;
    std::size_t at = 0;
    while (at < para.size()) {
      const std::size_t space = std::min(para.find(' ', at), para.size());
      const std::string_view word = para.substr(at, space - at);
      at = space + 1;
      // Runs of spaces shrink to one, and leading spaces vanish.
      if (word.empty()) continue;
      std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
      std::string longer_shaped = shape_arabic_uncached(longer);
      // If "aa bb" measures 45 and "aa bb cc" 70, a width of 50 stores "aa bb" and starts the next
      // line with "cc". An empty line takes any word, so an overlong one can't stall the loop.
      if (!line.empty() && measure(longer_shaped) > width) {
        lines.push_back(std::move(shaped));
        line = std::string(word);
        shaped = shape_arabic_uncached(line);
      } else {
        line = std::move(longer);
        shaped = std::move(longer_shaped);
      }
    }
    lines.push_back(std::move(shaped));
    start = end + 1;
  }
  return lines;
}

}  // namespace korvane::ui
