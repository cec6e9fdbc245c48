#pragma once
// The searchable symbol box of the order panels: a text box whose popup lists the caller's
// own symbols ("Your symbols") and built-in suggestions, picked with a click or the arrow keys
// and Enter.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::windows {

struct SymbolCandidate {
  std::string symbol;    // upper case
  std::string name;      // empty for tracked symbols
  std::string category;  // "TRACKED", "CRYPTO", "STOCK", "ETF", "INDEX", "FOREX", "COMMODITY"
  bool tracked = false;
};

// The caller's symbols (upper-cased, no repeats) then the suggested instruments in their table's
// order, filtered by the query (trimmed, upper case; a suggestion also by its name). A caller's
// symbol hides its suggestion even when the query leaves it out. The suggestions stop once the
// list holds 32 rows, so one is still added after 32 of the caller's.
std::vector<SymbolCandidate> symbol_picker_candidates(std::string_view query, std::span<const std::string> own);
// The one-character badge of a candidate row.
std::string_view symbol_candidate_badge(const SymbolCandidate& c);

void picker_section_header(const ui::ThemeColors& colors, std::string_view text);
// The height of the list's rows and section headers as laid out (the scroll area shows up to
// 220 points of it).
float symbol_picker_list_height(std::span<const SymbolCandidate> candidates);
// The popup's content; a clicked row's symbol is stored in `picked`. `reveal`: the highlight
// moved this frame, and its row is scrolled into view.
void symbol_picker_popup(const ui::ThemeColors& colors, std::span<const SymbolCandidate> candidates, int highlight,
                         ui::Language lang, std::optional<std::string>& picked, bool reveal = false);

// The box itself: edits `buffer`, returns the symbol picked this frame (also written into it).
std::optional<std::string> symbol_picker(const ui::ThemeColors& colors, std::string_view id, std::string& buffer,
                                         std::string_view placeholder, float width, std::span<const std::string> own,
                                         ui::Language lang);

}  // namespace korvane::windows
