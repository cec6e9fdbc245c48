#pragma once
// The vendor's four whole catalogs (US stocks, ETFs, forex pairs, commodities) and its free-text
// symbol search, as the chart's symbol search lists them: background tasks that fill shared,
// locked containers which the GUI reads once per frame.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/feed/twelvedata/reference_requests.h"

namespace korvane::twelvedata {

struct TwelvedataRuntime;

struct VendorCatalogItem {
  std::string symbol;
  std::string label;
  friend bool operator==(const VendorCatalogItem&, const VendorCatalogItem&) = default;
};

// What a failed catalog load leaves: its error text and when a new load may start.
struct VendorCatalogFailure {
  std::string error;
  std::uint32_t failures = 0;  // in a row
  kit::Clock::Mono retry_at{};
};

struct VendorCatalogs {
  std::mutex mutex;
  std::map<std::string, std::vector<VendorCatalogItem>> catalogs;  // by asset class
  std::set<std::string> loading;
  std::map<std::string, VendorCatalogFailure> failed;  // cleared by the next success

  // Number of classes still loading (the result list's "fetching" line).
  std::size_t loading_count();
};

struct SymbolSearchShared {
  std::mutex mutex;
  std::vector<feed::CatalogEntry> results;
  std::atomic<bool> busy{false};
};

// "STOCK", "ETF", "FOREX", "COMMODITY", "INDEX", "CRYPTO" or "OTHER" from a hit's instrument type.
std::string_view instrument_type_asset_class(std::optional<std::string_view> instrument_type);

std::vector<VendorCatalogItem> stock_catalog_items(const std::vector<StockRow>& rows);
std::vector<VendorCatalogItem> etf_catalog_items(const std::vector<EtfRow>& rows);
std::vector<VendorCatalogItem> forex_catalog_items(const std::vector<ForexPairRow>& rows);
std::vector<VendorCatalogItem> commodity_catalog_items(const std::vector<CommodityRow>& rows);
std::vector<feed::CatalogEntry> symbol_search_entries(const std::vector<SymbolSearchResult>& hits);

// Back-off after n failures in a row: the venue lists' (5 s doubling, at most 5 minutes).
using feed::catalog_retry_delay;

// Marks the class loading and returns true when a load may start now: not loaded, not loading,
// and past the back-off of an earlier failure.
bool begin_vendor_catalog_load(VendorCatalogs& shared, const std::string& asset_class, kit::Clock::Mono now);

// Lets every class whose last load failed load again at once: a symbol chooser that opens
// again fetches a failed catalog without waiting for its back-off.
void allow_failed_catalog_reloads(VendorCatalogs& shared);

// Loads one catalog; a failure is logged, kept with its back-off and stores nothing, so the
// next opening of the search fetches again.
net::Task<void> load_vendor_catalogs_task(std::string asset_class, TwelvedataClient client, CatalogCacheRef cache,
                                          std::shared_ptr<VendorCatalogs> shared,
                                          std::shared_ptr<const kit::Clock> clock);

// One search (limit 60); a failure is logged and keeps the previous hits.
net::Task<void> symbol_search_task(std::string query, TwelvedataClient client,
                                   std::shared_ptr<SymbolSearchShared> shared);

// The catalogs and search hits one application shares between its symbol choosers, and the
// clock the catalogs' back-off reads.
struct VendorCatalogHandles {
  std::shared_ptr<VendorCatalogs> catalogs = std::make_shared<VendorCatalogs>();
  std::shared_ptr<SymbolSearchShared> search = std::make_shared<SymbolSearchShared>();
  std::shared_ptr<const kit::Clock> clock;
};

// Starts the load of a class on the vendor's runtime when begin_vendor_catalog_load allows it;
// returns whether it did.
bool spawn_vendor_catalog_load(const TwelvedataRuntime& vendor, const VendorCatalogHandles& shared,
                               const std::string& asset_class);
// Starts one search unless one runs (the busy flag is set before the task starts); returns
// whether it did.
bool spawn_vendor_symbol_search(const TwelvedataRuntime& vendor, const VendorCatalogHandles& shared, std::string query);

// The catalog rows as search entries: bare vendor tickers with their label as name.
std::vector<feed::CatalogEntry> vendor_catalog_entries(std::string_view asset_class,
                                                       const std::vector<VendorCatalogItem>& items);

}  // namespace korvane::twelvedata
