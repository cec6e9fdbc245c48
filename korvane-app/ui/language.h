#pragma once
// The five UI languages and the UI text lookup. Texts are compiled into the program and
// read once on first use; every view handed out stays valid for the whole run.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;

namespace korvane::ui {

enum class Language : std::uint8_t { English = 0, Arabic = 1, Spanish = 2, French = 3, German = 4 };
inline constexpr int kLanguageCount = 5;

// TextKey{n} names entry n. Keys below 2000 are numbered densely in catalogue order; from
// 2000 on, each window family owns a block of 250 keys, so windows built side by side never
// take the same number. A key without an English text is unused.
enum class TextKey : std::uint16_t {};
inline constexpr std::uint16_t kTextKeyCount = 8850;

// The name stored in the settings ("English", "Arabic", ...).
std::string_view language_english_name(Language lang);
// The name a language chooser shows, already shaped for display.
std::string_view language_native_name(Language lang);

// The text of key in lang, valid for the whole run. Arabic comes back shaped and in
// visual order; an empty Spanish, French or German entry falls back to English.
std::string_view tr(TextKey key, Language lang);
std::string_view english_text(TextKey key);
// The text as stored in the catalogue (Arabic unshaped, no fallback).
std::string_view raw_text(TextKey key, Language lang);
// A window's text is found by its key: one English wording stands under several keys, and each
// language translates them apart. tr_text is for wordings that stand under one key (or under
// keys translated alike); a wording whose keys are translated apart is refused: it comes back in
// English (logged once), never as another window's translation.
std::string_view tr_text(std::string_view english, Language lang);
// tr_text as an owned string, for labels that are joined or kept.
std::string tr_string(std::string_view english, Language lang);

// The keys [first, last] of one window's block of the catalogue.
struct TextKeyRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
};
// For a window's table of English wordings: tr of the first key in `areas` (in the order
// given) whose English text is `english`, so a wording resolves only to the window's own key;
// tr_text for a wording none of them has.
std::string_view tr_text(std::string_view english, std::initializer_list<TextKeyRange> areas, Language lang);
// The first key in `areas` whose English text is `english`.
std::optional<TextKey> text_key_in(std::string_view english, std::initializer_list<TextKeyRange> areas);
// The keys whose English text is `english` and whose translations differ in some language:
// a wording tr_text refuses. Empty for every other text.
std::vector<TextKey> ambiguous_text_keys(std::string_view english);

// The language of the current frame, kept in the GUI context: the frame update stores it
// before any text of the frame is drawn; English until the first store.
Language current_language(ImGuiContext* ctx);
void store_current_language(ImGuiContext* ctx, Language lang);

// Short month name for date labels; month is clamped to 1..12. Arabic is unshaped:
// the caller shapes the finished label.
std::string_view month_short_name(std::uint32_t month, Language lang);

}  // namespace korvane::ui
