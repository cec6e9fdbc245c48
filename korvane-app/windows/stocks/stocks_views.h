#pragma once
// The stocks window's views, drawn by the main view in its order each frame.
#include <optional>
#include <string>

#include "korvane-app/ui/language.h"
#include "korvane-app/windows/stocks/stocks_loads.h"
#include "korvane-app/windows/stocks/stocks_state.h"
#include "korvane-app/windows/stocks/stocks_widgets.h"

namespace korvane::panels {
struct PanelContext;
}

namespace korvane::windows {

// What every view of one frame gets.
struct StocksView {
  panels::PanelContext& ctx;
  const StocksPalette& palette;
  ui::Language lang;
  StocksWindowState& state;
  const StocksVendor* vendor;  // null: not connected
  std::chrono::steady_clock::time_point now;
};

void stocks_window_tabs(StocksView& v);

// Header and search.
void markets_status_row(StocksView& v);
void stocks_error_banner(const StocksPalette& p, const std::string& message);
void stocks_search_bar(StocksView& v);
// The chosen hit's symbol, when one was clicked.
std::optional<std::string> search_results_list(StocksView& v, const std::vector<twelvedata::SymbolSearchResult>& hits);
void symbol_lookup_prompt(StocksView& v);
void section_tabs(StocksView& v);
void stocks_not_connected_view(const StocksPalette& p, ui::Language lang);
// Selects the symbol and starts its loads.
void choose_stocks_symbol(StocksView& v, const std::string& symbol);

// Browse mode.
void browse_card(StocksView& v);
std::optional<std::string> stocks_catalog_browser(StocksView& v, const CatalogSelection& selection,
                                                  const kit::CivilDate& today);

// Symbol view.
void quote_header(StocksView& v, const std::optional<twelvedata::Quote>& quote,
                  const std::optional<twelvedata::CompanyProfile>& profile);
void earnings_history_card(StocksView& v);
void dividend_payments_card(StocksView& v);
void stock_splits_card(StocksView& v);
void dividend_calendar_card(StocksView& v);
void overview_section(StocksView& v, const std::optional<twelvedata::CompanyProfile>& profile,
                      const std::optional<twelvedata::StatisticsResp>& statistics);
void statistics_section(StocksView& v, const std::optional<twelvedata::StatisticsResp>& statistics);
void financials_section(StocksView& v);

// The company's address is opened only when it is an http or https address.
bool stocks_openable_website(std::string_view url);

}  // namespace korvane::windows
