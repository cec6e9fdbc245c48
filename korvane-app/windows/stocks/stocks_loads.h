#pragma once
// The stocks window's background loads: each runs one vendor request on the vendor runtime and
// replaces one slot of the window's state, or fails its job with the reason. Each is a job of the
// window's `loads`; a cancelled one publishes nothing. Loads of a symbol publish only while that
// symbol (and statement period) is still the window's choice.
#include <string>

#include "korvane-app/windows/stocks/stocks_state.h"
#include "korvane-core/kit/rfc3339.h"

namespace korvane::twelvedata {
struct TwelvedataRuntime;
}

namespace korvane::windows {

using StocksVendor = twelvedata::TwelvedataRuntime;

// "%Y-%m-%d" of a civil date, and a date moved by whole days.
std::string format_ymd(const kit::CivilDate& d);
kit::CivilDate add_days(const kit::CivilDate& d, int days);
kit::CivilDate utc_today();
kit::CivilDate local_today();

// Quote, profile, statistics (each once per symbol in flight), earnings, dividends, the
// market-wide dividends calendar (today to 30 days on), splits and the three statements.
void spawn_symbol_fundamentals_load(const StocksVendor& vendor, StocksWindowState& state, const std::string& symbol);
// The three statements of the symbol for the window's current period.
void spawn_statement_loads(const StocksVendor& vendor, StocksWindowState& state, const std::string& symbol);
// The IPO calendar: the 30 days up to today for Past30Days, else today to 90 days on (today by
// UTC and by the local clock, see ipo_load_range).
void spawn_ipo_calendar_load(const StocksVendor& vendor, StocksWindowState& state, IpoWindow window);
void spawn_symbol_search(const StocksVendor& vendor, StocksWindowState& state, std::string query);
void spawn_market_state_load(const StocksVendor& vendor, StocksWindowState& state);
// The catalog browser's load of a chosen catalog (a market's stocks, commodities, IPOs).
void spawn_catalog_load(const StocksVendor& vendor, StocksWindowState& state, const CatalogSelection& selection);

// The IPO range and its label for the loads. The list is shown by the local day, so the range
// runs from the earlier of the UTC and local dates to the later: either side of UTC the local
// day's offerings are in it.
struct IpoRange {
  std::string start, end, label;
};
IpoRange ipo_load_range(IpoWindow window, const kit::CivilDate& utc, const kit::CivilDate& local);

}  // namespace korvane::windows
