#pragma once
// Texts found by their keys. One English wording stands under several keys, and each language
// translates them apart, so a wording alone cannot tell which window's text is meant: tr_text
// (language.h) refuses a wording whose keys carry different translations in the asked language
// and gives its English words (logged once), never another window's translation. A window that
// keeps its labels as English wordings looks them up within its own blocks of the catalogue.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "korvane-app/ui/language.h"

namespace korvane::ui {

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
// a wording no window may look up by its words alone. Empty for every other text.
std::vector<TextKey> ambiguous_text_keys(std::string_view english);

// The blocks of the catalogue that the windows' own texts stand under.
inline constexpr TextKeyRange kMenuTexts{51, 87};
inline constexpr TextKeyRange kCommonTexts{104, 132};
inline constexpr TextKeyRange kOrderTexts{149, 174};
inline constexpr TextKeyRange kPanelSettingsTexts{175, 206};
inline constexpr TextKeyRange kMarketColumnTexts{207, 232};
inline constexpr TextKeyRange kOrderEntryTexts{254, 270};
inline constexpr TextKeyRange kTradingTexts{271, 336};
inline constexpr TextKeyRange kPositionTexts{286, 336};
inline constexpr TextKeyRange kJournalTexts{337, 380};
inline constexpr TextKeyRange kAlertTexts{408, 505};
inline constexpr TextKeyRange kThemeTexts{586, 650};
inline constexpr TextKeyRange kMarketMoversTexts{1108, 1139};
inline constexpr TextKeyRange kOrderTicketTexts{1140, 1207};
inline constexpr TextKeyRange kSymbolSearchTexts{1208, 1235};
inline constexpr TextKeyRange kActivityTexts{1251, 1263};
inline constexpr TextKeyRange kJournalFilterTexts{1264, 1273};
inline constexpr TextKeyRange kNotificationTexts{1359, 1428};
inline constexpr TextKeyRange kAlertConditionTexts{1429, 1549};
inline constexpr TextKeyRange kCalendarTexts{1550, 1566};

}  // namespace korvane::ui
