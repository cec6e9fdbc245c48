#pragma once
// The five UI languages and the UI text lookup. Texts are compiled into the program and
// read once on first use; every view handed out stays valid for the whole run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
// tr of the key whose English text is `english`; the English text itself when no key has it,
// so a label never goes blank. A wording that stands under several keys translated apart in
// `lang` gives its English words (logged once), never another window's text: such a text is
// looked up by its key, or within its window's blocks (text_areas.h).
std::string_view tr_text(std::string_view english, Language lang);
// tr_text as an owned string, for labels that are joined or kept.
std::string tr_string(std::string_view english, Language lang);

// The language of the current frame, kept in the GUI context: the frame update stores it
// before any text of the frame is drawn; English until the first store.
Language current_language(ImGuiContext* ctx);
void store_current_language(ImGuiContext* ctx, Language lang);

// Short month name for date labels; month is clamped to 1..12. Arabic is unshaped:
// the caller shapes the finished label.
std::string_view month_short_name(std::uint32_t month, Language lang);

}  // namespace korvane::ui
