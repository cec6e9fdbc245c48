#pragma once
// The instrument catalog window's result list: the popular instruments, the aggregated and
// exchange instruments, the vendor's search hits and catalogs, in that order, each symbol once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/feed/instrument_catalog.h"
#include "korvane-core/market/suggested_symbols.h"

namespace korvane::twelvedata {
struct VendorCatalogItem;
}

namespace korvane::windows {

// The market filter's values.
inline constexpr std::uint8_t kCatalogMarketSpot = 0, kCatalogMarketFutures = 1, kCatalogMarketAll = 2;

// The classes the vendor has a whole catalog of, in the order they are listed.
inline constexpr std::array<std::string_view, 4> kVendorCatalogClasses{"STOCK", "ETF", "FOREX", "COMMODITY"};

// What the list is filtered by; the market and venue filters count only with the class "CRYPTO".
struct CatalogFilters {
  std::string query;         // as typed
  std::string class_filter;  // empty: every class
  std::uint8_t market_filter = kCatalogMarketAll;
  std::string venue_filter;  // empty, "agg", "binance", "okx", "bybit", "bitfinex" or "bitmex"
};

// Everything the list is built from. The venue stores are in the order Binance, OKX, Bybit,
// Bitfinex, BitMEX; a null store counts as an empty list.
struct CatalogRowSources {
  std::span<const market::SuggestedSymbol> popular;
  const std::vector<market::VenueSymbol>* agg = nullptr;
  std::array<std::shared_ptr<feed::VenueCatalogStore>, 5> stores;
  std::vector<feed::CatalogEntry> search_hits;
  std::map<std::string, std::vector<twelvedata::VendorCatalogItem>> vendor;  // by class
};

// One step of the walk over the popular instruments: crypto rows are passed over; a row matches
// when the class filter is empty or its class, and its symbol or upper-cased name contains
// `query_upper` (the query upper-cased, not trimmed).
struct PopularInstrumentSearch {
  std::span<const market::SuggestedSymbol> table;
  std::size_t position = 0;
  std::string class_filter;
  std::string query_upper;
};
std::optional<feed::CatalogEntry> next_matching_popular_instrument(PopularInstrumentSearch& state);

// Whether the vendor class is listed under the class filter (all four under "", none for
// "CRYPTO" or "INDEX").
bool vendor_class_allowed(std::string_view class_filter, std::string_view vendor_class);

// The rows for the filters, first occurrence of a symbol winning.
std::vector<feed::CatalogEntry> build_catalog_rows(const CatalogFilters& filters, const CatalogRowSources& sources);

}  // namespace korvane::windows
