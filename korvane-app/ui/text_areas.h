#pragma once
// The blocks of the text catalogue that the windows' own texts stand under: a window that
// keeps its labels as English wordings looks them up within its blocks (tr_text with areas),
// so a wording another window also uses resolves to this window's key.

#include "korvane-app/ui/language.h"

namespace korvane::ui {

inline constexpr TextKeyRange kMenuTexts{51, 87};
inline constexpr TextKeyRange kCommonTexts{104, 132};
inline constexpr TextKeyRange kOrderTexts{149, 174};
inline constexpr TextKeyRange kMarketColumnTexts{207, 232};
inline constexpr TextKeyRange kOrderEntryTexts{254, 270};
inline constexpr TextKeyRange kTradingTexts{271, 336};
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
