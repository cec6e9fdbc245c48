#pragma once
// The widgets around the instrument catalog's list: the search row, the asset-class, market and
// exchange chips, the loading status line and the "No matches" line.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/windows/instrument_catalog/catalog_state.h"

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::windows {

// Text keys of the catalog's texts.
inline constexpr std::uint16_t kCatalogTitleKey = 7450, kCatalogHintKey = 7451, kCatalogNoMatchesKey = 7467;

// The asset-class chips: the class stored and its label's text key.
struct AssetClassTab {
  std::string_view code;
  std::uint16_t key;
};
inline constexpr std::array<AssetClassTab, 7> kAssetClassTabs{{{"", 7452},
                                                               {"CRYPTO", 7453},
                                                               {"STOCK", 7454},
                                                               {"ETF", 7455},
                                                               {"INDEX", 7456},
                                                               {"FOREX", 7457},
                                                               {"COMMODITY", 7458}}};

// One chip; the caller tests the response for a click.
ui::WidgetResponse filter_chip_button(const ui::ThemeColors& theme, std::string_view label, bool selected);

// The search icon and field; an edit stamps `now` as the last edit and lists 100 rows again.
// `layout_flag` unset leaves 40 points free at the right for a close button.
void catalog_search_row(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang, float width,
                        bool layout_flag, kit::Clock::Mono now);

// One wrapping row of chips each; a click sets the filter, selects row 0 and lists 100 rows.
void asset_class_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang);
void market_type_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang);
void venue_chips(InstrumentCatalogState& st, const ui::ThemeColors& theme, ui::Language lang);

// What is loading, in words: "searching Twelvedata · loading stocks · forex pairs catalog…".
std::string catalog_status_text(bool searching, bool binance_loading, const std::vector<std::string>& loading_classes,
                                ui::Language lang);
// The class's word in the status line and the result list ("stocks", "ETFs", ...).
std::string catalog_class_word(std::string_view asset_class, ui::Language lang);
// The spinner and the status text.
void catalog_status_line(bool searching, bool binance_loading, const std::vector<std::string>& loading_classes,
                         const ui::ThemeColors& theme, ui::Language lang);
// A small turning arc at the cursor, `size` points high.
void catalog_spinner(float size, const ui::ThemeColors& theme);

// The line under an empty list.
void no_matches_label(const ui::ThemeColors& theme, ui::Language lang);

}  // namespace korvane::windows
