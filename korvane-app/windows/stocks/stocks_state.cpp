#include "korvane-app/windows/stocks/stocks_state.h"

#include <algorithm>

#include "korvane-core/feed/twelvedata/price_requests.h"

namespace korvane::windows {

LoadGuard::~LoadGuard() {
  if (!set_) return;
  set_->write([&](auto& s) { s.erase({symbol_, kind_}); });
}

std::optional<LoadGuard> begin_load(const InFlightSet& set, const std::string& symbol, LoadKind kind) {
  const bool inserted = set->write([&](auto& s) { return s.insert({symbol, kind}).second; });
  if (!inserted) return std::nullopt;
  return std::optional<LoadGuard>(std::in_place, set, symbol, kind);
}

void market_list_cache_put(MarketListCache& cache, const std::string& code, std::vector<twelvedata::StockRow> rows) {
  std::erase(cache.recency, code);
  if (!cache.lists.contains(code) && cache.lists.size() >= kMarketListCacheSize && !cache.recency.empty()) {
    cache.lists.erase(cache.recency.front());
    cache.recency.pop_front();
  }
  cache.lists[code] = std::move(rows);
  cache.recency.push_back(code);
}

StocksWindowState::StocksWindowState()
    : search_results(feed::make_locked<std::vector<twelvedata::SymbolSearchResult>>()),
      quote(feed::make_locked<std::optional<Tagged<twelvedata::Quote>>>()),
      profile(feed::make_locked<std::optional<Tagged<twelvedata::CompanyProfile>>>()),
      statistics(feed::make_locked<std::optional<Tagged<twelvedata::StatisticsResp>>>()),
      earnings(feed::make_locked<std::optional<Tagged<twelvedata::EarningsResp>>>()),
      dividends(feed::make_locked<std::optional<Tagged<twelvedata::DividendsResp>>>()),
      dividends_calendar(feed::make_locked<std::optional<Tagged<std::vector<twelvedata::DividendCalendarRow>>>>()),
      splits(feed::make_locked<std::optional<Tagged<twelvedata::SplitsResp>>>()),
      income_statement(feed::make_locked<std::optional<Tagged<twelvedata::IncomeStatementResp>>>()),
      balance_sheet(feed::make_locked<std::optional<Tagged<twelvedata::BalanceSheetResp>>>()),
      cash_flow(feed::make_locked<std::optional<Tagged<twelvedata::CashFlowResp>>>()),
      ipo_calendar(feed::make_locked<std::optional<std::vector<twelvedata::IpoCalendarRow>>>()),
      market_state(feed::make_locked<std::vector<twelvedata::MarketState>>()),
      market_state_requested_at(feed::make_locked<std::optional<std::chrono::steady_clock::time_point>>()),
      load_generation(std::make_shared<std::atomic<std::uint64_t>>(0)),
      loads_in_flight(feed::make_locked<std::set<std::pair<std::string, LoadKind>>>()),
      choice(feed::make_locked<StocksChoice>()),
      market_lists(feed::make_locked<MarketListCache>()),
      commodities(feed::make_locked<std::optional<std::vector<twelvedata::CommodityRow>>>()) {}

}  // namespace korvane::windows
