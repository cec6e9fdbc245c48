#include "korvane-app/ui/language.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <spdlog/spdlog.h>

#include "korvane-app/ui/arabic_shaping.h"
#include "korvane-app/ui/context_store.h"
#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/text_table.h"

// Text files linked in by the build (cmake korvane_embed).
#define KORVANE_TEXT_FILE(lang)                          \
  extern "C" const unsigned char korvane_texts_##lang[]; \
  extern "C" const unsigned long long korvane_texts_##lang##_size;
KORVANE_TEXT_FILE(en)
KORVANE_TEXT_FILE(ar)
KORVANE_TEXT_FILE(es)
KORVANE_TEXT_FILE(fr)
KORVANE_TEXT_FILE(de)
#undef KORVANE_TEXT_FILE

namespace korvane::ui {

namespace {

constexpr std::array<std::string_view, kLanguageCount> kEnglishNames = {"English", "Arabic", "Spanish", "French",
                                                                        "German"};
constexpr std::array<std::string_view, kLanguageCount> kNativeNames = {"English", "العربية", "Español", "Français",
                                                                       "Deutsch"};

std::string_view embedded(const unsigned char* bytes, const unsigned long long* size) {
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(*size)};
}

// Each language's table is read on its first use: a start needs English and at most one other.
const TextTable& catalogue(std::size_t lang) {
  // Never destroyed: views into the tables live for the whole run.
  static auto* const tables = new std::array<TextTable, kLanguageCount>;
  static std::array<std::once_flag, kLanguageCount> once;
  std::call_once(once[lang], [lang] {
    static constexpr std::array<const unsigned char*, kLanguageCount> bytes = {
        korvane_texts_en, korvane_texts_ar, korvane_texts_es, korvane_texts_fr, korvane_texts_de};
    static constexpr std::array<const unsigned long long*, kLanguageCount> sizes = {
        &korvane_texts_en_size, &korvane_texts_ar_size, &korvane_texts_es_size, &korvane_texts_fr_size,
        &korvane_texts_de_size};
    auto parsed = parse_text_table(embedded(bytes[lang], sizes[lang]), kTextKeyCount);
    if (parsed) {
      (*tables)[lang] = std::move(*parsed);
    } else {
      spdlog::error("UI texts ({}): {}", kEnglishNames[lang], parsed.error());
      (*tables)[lang].texts.assign(kTextKeyCount, std::string_view(""));
    }
  });
  return (*tables)[lang];
}

}  // namespace

std::string_view language_english_name(Language lang) {
  return kEnglishNames[static_cast<std::size_t>(lang) % kLanguageCount];
}

std::string_view language_native_name(Language lang) {
  const std::string_view name = kNativeNames[static_cast<std::size_t>(lang) % kLanguageCount];
  return lang == Language::Arabic ? shape_arabic(name) : name;
}

std::string_view raw_text(TextKey key, Language lang) {
  const auto k = static_cast<std::size_t>(key);
  if (k >= kTextKeyCount) return {};  // a key from bad data shows nothing, never another text
  const auto l = static_cast<std::size_t>(lang) % kLanguageCount;
  return catalogue(l).texts[k];
}

std::string_view english_text(TextKey key) { return raw_text(key, Language::English); }

std::string_view tr(TextKey key, Language lang) {
  const std::string_view text = raw_text(key, lang);
  if (lang == Language::English) return text;
  // Only an incomplete build can have an empty entry; English beats a blank label.
  if (text.empty()) return english_text(key);
  if (lang == Language::Arabic) return shape_arabic(text);
  return text;
}

namespace {

struct WordIndex {
  // English text -> its first key, and the keys of the wordings whose translations differ.
  std::unordered_map<std::string_view, std::size_t> first_key;
  std::unordered_map<std::string_view, std::vector<TextKey>> ambiguous;
};

bool translated_apart(const std::vector<TextKey>& keys, std::size_t lang) {
  for (const TextKey k : keys)
    if (catalogue(lang).texts[static_cast<std::size_t>(k)] !=
        catalogue(lang).texts[static_cast<std::size_t>(keys.front())])
      return true;
  return false;
}

// Two real translations that differ; a key that keeps the English words in this language
// (a window shown in English everywhere) does not make the others doubtful.
bool translations_conflict(const std::vector<TextKey>& keys, std::size_t lang) {
  std::string_view seen;
  for (const TextKey k : keys) {
    const std::string_view t = catalogue(lang).texts[static_cast<std::size_t>(k)];
    if (t.empty() || t == catalogue(0).texts[static_cast<std::size_t>(k)]) continue;
    if (seen.empty())
      seen = t;
    else if (t != seen)
      return true;
  }
  return false;
}

const WordIndex& word_index() {
  static const WordIndex* const index = [] {
    auto* w = new WordIndex;  // never destroyed, as the catalogue
    const auto& en = catalogue(0).texts;
    std::unordered_map<std::string_view, std::vector<TextKey>> keys;
    for (std::size_t k = 0; k < en.size(); ++k) {
      if (en[k].empty()) continue;
      w->first_key.emplace(en[k], k);
      keys[en[k]].push_back(static_cast<TextKey>(k));
    }
    for (auto& [text, ks] : keys) {
      if (ks.size() < 2) continue;
      for (std::size_t l = 1; l < kLanguageCount; ++l)
        if (translated_apart(ks, l)) {
          w->ambiguous.emplace(text, std::move(ks));
          break;
        }
    }
    return w;
  }();
  return *index;
}

}  // namespace

std::vector<TextKey> ambiguous_text_keys(std::string_view english) {
  const auto& amb = word_index().ambiguous;
  const auto it = amb.find(english);
  return it == amb.end() ? std::vector<TextKey>{} : it->second;
}

std::string_view tr_text(std::string_view english, Language lang) {
  // Windows look texts up by their English words many times a frame: a text's key is kept by
  // its address too, and taken only where the catalogue's text is still the one asked.
  struct Kept {
    const char* data = nullptr;
    std::size_t key = 0;
    const std::vector<TextKey>* apart = nullptr;  // the keys, for a wording translated apart
  };
  thread_local std::array<Kept, 256> kept{};
  const auto address = reinterpret_cast<std::uintptr_t>(english.data());
  Kept& slot = kept[((address >> 3) ^ (address >> 11) ^ english.size()) % kept.size()];
  if (slot.data == nullptr || slot.data != english.data() || catalogue(0).texts[slot.key] != english) {
    const auto& index = word_index();
    const auto it = index.first_key.find(english);
    if (it == index.first_key.end()) return english;
    const auto amb = index.ambiguous.find(english);
    slot = {english.data(), it->second, amb == index.ambiguous.end() ? nullptr : &amb->second};
  }
  const auto l = static_cast<std::size_t>(lang) % kLanguageCount;
  if (slot.apart != nullptr && l != 0 && translations_conflict(*slot.apart, l)) {
    // The words alone cannot tell which window's translation is meant.
    static std::once_flag logged;
    std::call_once(logged,
                   [&] { spdlog::error("UI text \"{}\" looked up by words stands under several keys", english); });
    return english_text(static_cast<TextKey>(slot.key));
  }
  return tr(static_cast<TextKey>(slot.key), lang);
}

std::optional<TextKey> text_key_in(std::string_view english, std::initializer_list<TextKeyRange> areas) {
  const auto& en = catalogue(0).texts;
  for (const TextKeyRange& area : areas) {
    const std::size_t last = std::min<std::size_t>(area.last, en.size() - 1);
    for (std::size_t k = area.first; k <= last; ++k)
      if (en[k] == english) return static_cast<TextKey>(k);
  }
  return std::nullopt;
}

std::string_view tr_text(std::string_view english, std::initializer_list<TextKeyRange> areas, Language lang) {
  const auto key = text_key_in(english, areas);
  return key ? tr(*key, lang) : tr_text(english, lang);
}

std::string tr_string(std::string_view english, Language lang) { return std::string(tr_text(english, lang)); }

Language current_language(ImGuiContext* ctx) {
  const auto stored = find_context_value<Language>(ctx);
  return stored ? *stored : Language::English;
}

void store_current_language(ImGuiContext* ctx, Language lang) {
  if (auto stored = find_context_value<Language>(ctx))
    *stored = lang;
  else
    store_context_value(ctx, lang);
}

std::string_view month_short_name(std::uint32_t month, Language lang) {
  static constexpr std::array<std::array<std::string_view, 12>, kLanguageCount> kMonths = {{
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"ينا", "فبر", "مار", "أبر", "ماي", "يون", "يول", "أغس", "سبت", "أكت", "نوف", "ديس"},
      {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
      {"jan", "fév", "mar", "avr", "mai", "jui", "jul", "aoû", "sep", "oct", "nov", "déc"},
      {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
  }};
  const std::uint32_t m = std::min<std::uint32_t>(std::max<std::uint32_t>(month, 1), 12);
  return kMonths[static_cast<std::size_t>(lang) % kLanguageCount][m - 1];
}

}  // namespace korvane::ui
