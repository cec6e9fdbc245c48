/*
 * Loads vendor catalogs and symbol search hits in background tasks and turns them into entries for
 * the symbol chooser. A spawn function first claims the work, by adding the class to the loading
 * set or raising the busy flag, and then starts a task that fetches, converts, publishes under the
 * mutex and releases the claim. Failed catalog loads leave a retry time that the next claim
 * checks. The remaining functions are plain conversions that touch no shared state.
 */
#include "korvane-core/feed/twelvedata/vendor_catalogs.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <array>

#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/kit/log.h"

namespace korvane::twelvedata {

namespace {

std::shared_ptr<spdlog::logger> vendor_catalog_log() { return kit::logger("korvane_app::windows::chart_window"); }

// Changes the bytes A to Z only, so the result does not depend on the locale and UTF-8 text
// outside ASCII passes through unchanged.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <class Rows>
std::vector<VendorCatalogItem> named_items(const Rows& rows) {
  std::vector<VendorCatalogItem> out;
  out.reserve(rows.size());
  // A row without a name is labelled with its symbol, so the label is not lost.
  for (const auto& r : rows) out.push_back({r.symbol, r.name ? *r.name : r.symbol});
  return out;
}

using ItemsResult = std::expected<std::vector<VendorCatalogItem>, TwelvedataError>;

template <class Rows, class Convert>
ItemsResult convert_rows(std::expected<Rows, TwelvedataError> r, Convert convert) {
  if (!r) return std::unexpected(std::move(r.error()));
  return convert(*r);
}

// The arguments are taken by value because the coroutine may outlive the caller's variables.
net::Task<ItemsResult> fetch_items(std::string cls, TwelvedataClient client, CatalogCacheRef cache) {
  const std::chrono::nanoseconds ttl = kCatalogTtl;
  if (cls == "STOCK")
    co_return convert_rows(co_await fetch_stock_catalog(client, cache, ttl, "US"), stock_catalog_items);
  if (cls == "ETF") co_return convert_rows(co_await fetch_etf_catalog(client, cache, ttl), etf_catalog_items);
  if (cls == "FOREX")
    co_return convert_rows(co_await fetch_forex_pair_catalog(client, cache, ttl), forex_catalog_items);
  if (cls == "COMMODITY")
    co_return convert_rows(co_await fetch_commodity_catalog(client, cache, ttl), commodity_catalog_items);
  // A class without a catalog, such as "INDEX", gives an empty list and not an error, so the load
  // task stores it as loaded and it is not fetched again.
  co_return std::vector<VendorCatalogItem>{};
}

}  // namespace

// Takes the mutex itself; calling it with the mutex already held would lock a non-recursive mutex
// twice.
std::size_t VendorCatalogs::loading_count() {
  std::lock_guard lock(mutex);
  return loading.size();
}

// Matches by substring on the lower-cased type, and the first row with a hit decides, so the order
// of rows matters. "American Depositary Receipt" contains "depositary receipt" and gives "STOCK";
// a missing type matches nothing and gives "OTHER". The returned view points at a string literal
// and stays valid.
std::string_view instrument_type_asset_class(std::optional<std::string_view> instrument_type) {
  const std::string t = ascii_lower(instrument_type.value_or(""));
  struct Row {
    std::array<std::string_view, 3> words;
    std::string_view cls;
  };
  static constexpr std::array<Row, 7> kRows{{
      {{"stock", "depositary receipt", "preferred"}, "STOCK"},
      {{"etf", "exchange-traded", ""}, "ETF"},
      {{"currency", "forex", ""}, "FOREX"},
      {{"commodity", "", ""}, "COMMODITY"},
      {{"index", "", ""}, "INDEX"},
      {{"fund", "mutual", ""}, "ETF"},
      {{"digital", "crypto", ""}, "CRYPTO"},
  }};
  // Unused word slots must be skipped, because searching for an empty word succeeds at position 0
  // and would match any type.
  for (const Row& row : kRows)
    for (std::string_view w : row.words)
      if (!w.empty() && t.find(w) != std::string::npos) return row.cls;
  return "OTHER";
}

std::vector<VendorCatalogItem> stock_catalog_items(const std::vector<StockRow>& rows) {
  std::vector<VendorCatalogItem> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    // The label is the name and exchange joined by a middle dot, the name alone, or the symbol. An
    // exchange without a name is not shown.
    std::string label = r.symbol;
    if (r.name && r.exchange)
      label = *r.name + " \u00B7 " + *r.exchange;
    else if (r.name)
      label = *r.name;
    out.push_back({r.symbol, std::move(label)});
  }
  return out;
}
std::vector<VendorCatalogItem> etf_catalog_items(const std::vector<EtfRow>& rows) { return named_items(rows); }
std::vector<VendorCatalogItem> commodity_catalog_items(const std::vector<CommodityRow>& rows) {
  return named_items(rows);
}
std::vector<VendorCatalogItem> forex_catalog_items(const std::vector<ForexPairRow>& rows) {
  std::vector<VendorCatalogItem> out;
  out.reserve(rows.size());
  // A missing side is left blank: EUR with no quote currency gives "EUR / ".
  for (const auto& r : rows)
    out.push_back({r.symbol, r.currency_base.value_or("") + " / " + r.currency_quote.value_or("")});
  return out;
}

std::vector<feed::CatalogEntry> symbol_search_entries(const std::vector<SymbolSearchResult>& hits) {
  std::vector<feed::CatalogEntry> out;
  out.reserve(hits.size());
  for (const auto& h : hits) {
    feed::CatalogEntry e;
    e.symbol = h.symbol;
    e.name = h.instrument_name.value_or("");
    e.venue = h.exchange.value_or("");
    const std::optional<std::string_view> type =
        h.instrument_type ? std::optional<std::string_view>(*h.instrument_type) : std::nullopt;
    e.asset_class = std::string(instrument_type_asset_class(type));
    out.push_back(std::move(e));
  }
  return out;
}

// The checks and the insert share one lock, so two callers cannot both claim a class. A caller
// that gets true must run the load task, since that is what removes the class from the loading
// set. A load is allowed again once now equals retry_at.
bool begin_vendor_catalog_load(VendorCatalogs& shared, const std::string& asset_class, kit::Clock::Mono now) {
  std::lock_guard lock(shared.mutex);
  if (shared.catalogs.contains(asset_class) || shared.loading.contains(asset_class)) return false;
  if (auto f = shared.failed.find(asset_class); f != shared.failed.end() && now < f->second.retry_at) return false;
  shared.loading.insert(asset_class);
  return true;
}

void allow_failed_catalog_reloads(VendorCatalogs& shared) {
  std::lock_guard lock(shared.mutex);
  // Only the waiting time is reset. The failure count stays, so another failure continues the
  // back-off from where it stood.
  for (auto& [asset_class, f] : shared.failed) f.retry_at = kit::Clock::Mono{};
}

bool spawn_vendor_catalog_load(const TwelvedataRuntime& vendor, const VendorCatalogHandles& shared,
                               const std::string& asset_class) {
  // These tests come before the claim; returning after it without a task would leave the class
  // marked as loading.
  if (!vendor.handle || !shared.catalogs || !shared.clock) return false;
  if (!begin_vendor_catalog_load(*shared.catalogs, asset_class, shared.clock->now_mono())) return false;
  vendor.handle->spawn(
      load_vendor_catalogs_task(asset_class, vendor.client, vendor.catalog_cache, shared.catalogs, shared.clock),
      "vendor catalog");
  return true;
}

bool spawn_vendor_symbol_search(const TwelvedataRuntime& vendor, const VendorCatalogHandles& shared,
                                std::string query) {
  if (!vendor.handle || !shared.search) return false;
  // The exchange tests and sets the flag in one step, so two callers cannot both start a search. A
  // query that arrives while one runs is dropped, not queued, and the caller learns this from the
  // false result.
  if (shared.search->busy.exchange(true)) return false;
  vendor.handle->spawn(symbol_search_task(std::move(query), vendor.client, shared.search), "vendor symbol search");
  return true;
}

net::Task<void> load_vendor_catalogs_task(std::string asset_class, TwelvedataClient client, CatalogCacheRef cache,
                                          std::shared_ptr<VendorCatalogs> shared,
                                          std::shared_ptr<const kit::Clock> clock) {
  // The fetch finishes before the mutex is taken, so the lock is not held across a suspension and
  // readers are not blocked by the network.
  ItemsResult items = co_await fetch_items(asset_class, std::move(client), std::move(cache));
  if (!items)
    vendor_catalog_log()->warn("twelvedata {} catalog fetch failed: {}", asset_class, items.error().to_string());
  std::lock_guard lock(shared->mutex);
  if (items) {
    shared->catalogs[asset_class] = std::move(*items);
    // Dropping the record also resets the count, so a later failure starts again at 1.
    shared->failed.erase(asset_class);
  } else {
    // Nothing is stored, so a later opening of the search loads the class again.
    VendorCatalogFailure& f = shared->failed[asset_class];
    f.error = items.error().to_string();
    ++f.failures;
    // The wait runs from the end of the failed fetch. After two earlier failures in a row the
    // count is now 3, and the delay is worked out for 3.
    f.retry_at = clock->now_mono() + catalog_retry_delay(f.failures);
  }
  // Released under the same lock that stored the outcome, so no other thread sees the class as
  // neither loading nor settled.
  shared->loading.erase(asset_class);
}

net::Task<void> symbol_search_task(std::string query, TwelvedataClient client,
                                   std::shared_ptr<SymbolSearchShared> shared) {
  auto hits = co_await search_symbols(std::move(client), query, 60);
  if (hits) {
    std::vector<feed::CatalogEntry> entries = symbol_search_entries(*hits);
    std::lock_guard lock(shared->mutex);
    // Swapping keeps the lock short: entries was declared before the lock, so the old hits it now
    // holds are freed after the mutex is released. A search without hits replaces the old list
    // with an empty one.
    std::swap(shared->results, entries);
  } else {
    vendor_catalog_log()->warn("twelvedata symbol_search('{}') failed: {}", query, hits.error().to_string());
  }
  // Cleared last, on success and failure alike, so the new hits are in place before another search
  // can start.
  shared->busy.store(false);
}

std::vector<feed::CatalogEntry> vendor_catalog_entries(std::string_view asset_class,
                                                       const std::vector<VendorCatalogItem>& items) {
  std::vector<feed::CatalogEntry> out;
  out.reserve(items.size());
  // The venue is left at its default because a catalog item has none; for stocks the exchange may
  // appear inside the label.
  for (const auto& it : items) {
    feed::CatalogEntry e;
    e.symbol = it.symbol;
    e.name = it.label;
    e.asset_class = std::string(asset_class);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace korvane::twelvedata
