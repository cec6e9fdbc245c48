#pragma once
// The stocks window's state: plain fields the GUI thread keeps between frames, and the shared
// slots the background loads fill. Each slot carries the symbol (and statement period) it was
// loaded for, so a view never shows one symbol's figures under another.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvane-core/feed/feed.h"
#include "korvane-core/feed/twelvedata/calendar_rows.h"
#include "korvane-core/feed/twelvedata/catalog.h"
#include "korvane-core/feed/twelvedata/company_profile.h"
#include "korvane-core/feed/twelvedata/dividends.h"
#include "korvane-core/feed/twelvedata/earnings.h"
#include "korvane-core/feed/twelvedata/quote.h"
#include "korvane-core/feed/twelvedata/statements.h"
#include "korvane-core/feed/twelvedata/statistics.h"
#include "korvane-core/feed/twelvedata/symbol_search.h"
#include "korvane-core/kit/job.h"

namespace korvane::twelvedata {
struct MarketState;
}

namespace korvane::windows {

enum class StocksTab : std::uint8_t { Overview = 0, Statistics = 1, Earnings = 2, Dividends = 3, Financials = 4 };
inline constexpr int kStocksTabCount = 5;

enum class IpoWindow : std::uint8_t { Today = 0, Next7Days = 1, Next30Days = 2, Next90Days = 3, Past30Days = 4 };

// The de-duplicated loads, keyed with the symbol in `loads_in_flight`.
enum class LoadKind : std::uint8_t { Quote = 0, Profile = 1, Statistics = 2 };

// The catalog chosen in the browse card's chips.
struct CatalogSelection {
  enum class Kind : std::uint8_t { None = 0, StockMarket = 1, Commodities = 2, IpoCalendar = 3 };
  Kind kind = Kind::None;
  std::string market;  // two capital letters, StockMarket only
  friend bool operator==(const CatalogSelection&, const CatalogSelection&) = default;
};

// A loaded answer with what it was loaded for.
template <class T>
struct Tagged {
  std::string symbol;
  bool quarterly = false;  // statements only
  T value;
};

template <class T>
using Slot = feed::SharedLocked<std::optional<Tagged<T>>>;

using InFlightSet = feed::SharedLocked<std::set<std::pair<std::string, LoadKind>>>;

// Removes its (symbol, kind) pair from the in-flight set when dropped.
class LoadGuard {
 public:
  LoadGuard(InFlightSet set, std::string symbol, LoadKind kind)
      : set_(std::move(set)), symbol_(std::move(symbol)), kind_(kind) {}
  LoadGuard(LoadGuard&& o) noexcept : set_(std::move(o.set_)), symbol_(std::move(o.symbol_)), kind_(o.kind_) {}
  LoadGuard& operator=(LoadGuard&&) = delete;
  LoadGuard(const LoadGuard&) = delete;
  ~LoadGuard();

 private:
  InFlightSet set_;
  std::string symbol_;
  LoadKind kind_;
};

// None when the pair is already in flight; the comparison is byte-exact.
std::optional<LoadGuard> begin_load(const InFlightSet& set, const std::string& symbol, LoadKind kind);

// The symbol and statement period the window wants now; a load publishes only for these.
struct StocksChoice {
  std::optional<std::string> symbol;
  bool quarterly = false;
};

// Market lists of the catalog browser: at most seven markets, the oldest completed load
// dropped first.
struct MarketListCache {
  std::map<std::string, std::vector<twelvedata::StockRow>> lists;
  std::deque<std::string> recency;
};
inline constexpr std::size_t kMarketListCacheSize = 7;
// Puts a market's list in, dropping the oldest market when an eighth arrives.
void market_list_cache_put(MarketListCache& cache, const std::string& code, std::vector<twelvedata::StockRow> rows);

struct StocksWindowState {
  StocksWindowState();

  // GUI thread only.
  std::string search_query;
  std::optional<std::chrono::steady_clock::time_point> search_edited_at;
  std::optional<std::string> selected_symbol;
  bool statements_quarterly = false;
  StocksTab active_tab = StocksTab::Overview;
  IpoWindow ipo_window = IpoWindow::Next7Days;
  CatalogSelection catalog_choice;

  // Shared with the loads.
  feed::SharedLocked<std::vector<twelvedata::SymbolSearchResult>> search_results;
  Slot<twelvedata::Quote> quote;
  Slot<twelvedata::CompanyProfile> profile;
  Slot<twelvedata::StatisticsResp> statistics;
  Slot<twelvedata::EarningsResp> earnings;
  Slot<twelvedata::DividendsResp> dividends;
  Slot<std::vector<twelvedata::DividendCalendarRow>> dividends_calendar;
  Slot<twelvedata::SplitsResp> splits;
  Slot<twelvedata::IncomeStatementResp> income_statement;
  Slot<twelvedata::BalanceSheetResp> balance_sheet;
  Slot<twelvedata::CashFlowResp> cash_flow;
  feed::SharedLocked<std::optional<std::vector<twelvedata::IpoCalendarRow>>> ipo_calendar;
  feed::SharedLocked<std::vector<twelvedata::MarketState>> market_state;
  feed::SharedLocked<std::optional<std::chrono::steady_clock::time_point>> market_state_requested_at;
  std::shared_ptr<std::atomic<std::uint64_t>> load_generation;
  InFlightSet loads_in_flight;
  feed::SharedLocked<StocksChoice> choice;
  // GUI thread: the running loads; the last failure is the window's error banner.
  kit::JobList<std::monostate> loads;

  // The catalog browser's results.
  feed::SharedLocked<MarketListCache> market_lists;
  feed::SharedLocked<std::optional<std::vector<twelvedata::CommodityRow>>> commodities;
};

// The slot's value when it was loaded for `symbol` (and, for statements, `quarterly`).
template <class T>
std::optional<T> slot_for(const Slot<T>& slot, const std::optional<std::string>& symbol,
                          std::optional<bool> quarterly = std::nullopt) {
  if (!symbol) return std::nullopt;
  return slot->read([&](const std::optional<Tagged<T>>& t) -> std::optional<T> {
    if (!t || t->symbol != *symbol || (quarterly && t->quarterly != *quarterly)) return std::nullopt;
    return t->value;
  });
}

}  // namespace korvane::windows
