/*
 * Declares vendor requests as tasks that yield either decoded rows or a TwelvedataError, so a
 * caller awaits the task and then checks the expected value. The four catalog requests also take a
 * shared CatalogCache and a time to live; the remaining requests take the client and their query
 * values. The cache keeps answer text under string keys, not decoded rows. Two plain readers turn
 * a calendar body into rows without a client or a task and report failure as a string.
 */
#pragma once
// Catalog, reference, statistics and fundamentals requests of the vendor, and the in-memory
// catalog cache.
#include "korvane-core/feed/twelvedata/calendar_rows.h"
#include "korvane-core/feed/twelvedata/catalog.h"
#include "korvane-core/feed/twelvedata/client.h"
#include "korvane-core/feed/twelvedata/company_profile.h"
#include "korvane-core/feed/twelvedata/dividends.h"
#include "korvane-core/feed/twelvedata/earnings.h"
#include "korvane-core/feed/twelvedata/statements.h"
#include "korvane-core/feed/twelvedata/statistics.h"
#include "korvane-core/feed/twelvedata/symbol_search.h"

#include <chrono>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane::twelvedata {

// Catalog answers as JSON text by key, each fresh until its expiry (monotonic clock).
class CatalogCache {
 public:
  // The caller passes the time, which must come from the same monotonic clock as the expiry given
  // to store. The returned shared pointer keeps the text alive even if the entry is replaced right
  // after the call.
  std::optional<std::shared_ptr<const std::string>> lookup(const std::string& key, kit::Clock::Mono now) const;
  // Expiry is a point in time, not a duration, so the ttl has to be added to the current time
  // first: with kCatalogTtl, a text stored at second 100 expires at second 86500.
  void store(std::string key, std::string text, kit::Clock::Mono expiry);

 private:
  struct Entry {
    std::shared_ptr<const std::string> text;
    kit::Clock::Mono expiry;
  };
  // Mutable so that the const lookup can lock it. A shared mutex allows several readers at once,
  // and it also makes the cache non-copyable, so users share one object through CatalogCacheRef.
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

// 86400 seconds are 24 hours; the value converts without a cast to the nanoseconds that the
// catalog requests take.
inline constexpr std::chrono::seconds kCatalogTtl{86400};

using CatalogCacheRef = std::shared_ptr<CatalogCache>;

// Client, cache and market are passed by value so that the task can own them after the caller's
// variables are gone.
net::Task<std::expected<std::vector<StockRow>, TwelvedataError>> fetch_stock_catalog(TwelvedataClient client,
                                                                                     CatalogCacheRef cache,
                                                                                     std::chrono::nanoseconds ttl,
                                                                                     std::string market);
net::Task<std::expected<std::vector<EtfRow>, TwelvedataError>> fetch_etf_catalog(TwelvedataClient client,
                                                                                 CatalogCacheRef cache,
                                                                                 std::chrono::nanoseconds ttl);
net::Task<std::expected<std::vector<CommodityRow>, TwelvedataError>> fetch_commodity_catalog(
    TwelvedataClient client, CatalogCacheRef cache, std::chrono::nanoseconds ttl);
net::Task<std::expected<std::vector<ForexPairRow>, TwelvedataError>> fetch_forex_pair_catalog(
    TwelvedataClient client, CatalogCacheRef cache, std::chrono::nanoseconds ttl);

// Rows of any of the three answer shapes, flattened and sorted by date (undated first).
std::expected<std::vector<IpoCalendarRow>, std::string> read_ipo_calendar(std::string_view body);
net::Task<std::expected<std::vector<IpoCalendarRow>, TwelvedataError>> fetch_ipo_calendar(TwelvedataClient client,
                                                                                          std::string start_date,
                                                                                          std::string end_date);
// The limit is unsigned: a signed -1 passed here would turn into 4294967295, not into "no limit".
net::Task<std::expected<std::vector<SymbolSearchResult>, TwelvedataError>> search_symbols(TwelvedataClient client,
                                                                                          std::string text,
                                                                                          std::uint32_t limit);

net::Task<std::expected<StatisticsResp, TwelvedataError>> fetch_statistics(TwelvedataClient client, std::string symbol);

net::Task<std::expected<CompanyProfile, TwelvedataError>> fetch_profile(TwelvedataClient client, std::string symbol);
net::Task<std::expected<EarningsResp, TwelvedataError>> fetch_earnings(TwelvedataClient client, std::string symbol);
net::Task<std::expected<DividendsResp, TwelvedataError>> fetch_dividends(TwelvedataClient client, std::string symbol);
net::Task<std::expected<SplitsResp, TwelvedataError>> fetch_splits(TwelvedataClient client, std::string symbol);
// The body is a borrowed view, so its text must outlive the call.
std::expected<std::vector<DividendCalendarRow>, std::string> read_dividends_calendar(std::string_view body);
net::Task<std::expected<std::vector<DividendCalendarRow>, TwelvedataError>> fetch_dividends_calendar(
    TwelvedataClient client, std::string start_date, std::string end_date);
net::Task<std::expected<IncomeStatementResp, TwelvedataError>> fetch_income_statement(TwelvedataClient client,
                                                                                      std::string symbol,
                                                                                      bool quarterly);
net::Task<std::expected<BalanceSheetResp, TwelvedataError>> fetch_balance_sheet(TwelvedataClient client,
                                                                                std::string symbol, bool quarterly);
net::Task<std::expected<CashFlowResp, TwelvedataError>> fetch_cash_flow(TwelvedataClient client, std::string symbol,
                                                                        bool quarterly);

}  // namespace korvane::twelvedata
