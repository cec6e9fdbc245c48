/*
 * Merges the catalog's instrument sources into one list for the current filters.
 * build_catalog_rows walks the sources in a fixed order and hands what passes to CatalogRowList,
 * which drops symbols it has already seen, so the earlier source decides which name and class a
 * row shows. Venue stores are shared and are read under their own mutex, one store at a time; the
 * other sources are read without a lock. Queries are upper-cased before they are compared.
 */
#include "korvane-app/windows/instrument_catalog/catalog_rows.h"

#include <mutex>
#include <unordered_set>

#include "korvane-core/feed/twelvedata/vendor_catalogs.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::windows {

namespace {

// Indexed in step with CatalogRowSources::stores; a different order here would apply the venue
// filter to the wrong store.
constexpr std::array<std::string_view, 5> kCatalogStoreFeeds{"binance", "okx", "bybit", "bitfinex", "bitmex"};

// An empty `part` is found in any text, so an empty query matches everything.
bool catalog_text_contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Full Unicode upper-casing, without the case mapper for the plain ASCII texts most rows are.
std::string catalog_upper(std::string_view text) {
  // The cast matters where char is signed: the byte 0xC3 would read as -61 and pass for ASCII.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return kit::to_upper(text);
  return kit::ascii_upper(text);
}

// The rows gathered so far and the symbols already listed.
struct CatalogRowList {
  std::vector<feed::CatalogEntry> rows;
  std::unordered_set<std::string> seen;
  void add(feed::CatalogEntry e) {
    // The set takes a copy of the symbol before the entry is moved into the rows, and a repeated
    // symbol leaves both containers as they were.
    if (seen.insert(e.symbol).second) rows.push_back(std::move(e));
  }
};

// Lets through entries of other classes untouched. `venue` only views the caller's string, which
// must outlive the filter.
struct CryptoRowFilter {
  std::uint8_t market = kCatalogMarketAll;
  std::string_view venue;
  bool passes(const feed::CatalogEntry& e) const {
    if (e.asset_class != "CRYPTO") return true;
    // An entry that does not say whether it is perpetual gets 2, which equals neither Spot (0) nor
    // Futures (1), so it is listed under All alone.
    const std::uint8_t kind = e.perpetual ? (*e.perpetual ? kCatalogMarketFutures : kCatalogMarketSpot) : 2;
    return (market == kCatalogMarketAll || market == kind) && (venue.empty() || (e.feed && *e.feed == venue));
  }
};

}  // namespace

std::optional<feed::CatalogEntry> next_matching_popular_instrument(PopularInstrumentSearch& state) {
  while (state.position < state.table.size()) {
    // The position moves on before the tests, so the next call resumes behind the returned row and
    // the walk always ends.
    const market::SuggestedSymbol& row = state.table[state.position++];
    if (row.category == "CRYPTO") continue;
    if (!state.class_filter.empty() && state.class_filter != row.category) continue;
    // The symbol is compared as stored and only the name is upper-cased, so this relies on table
    // symbols being in upper case.
    if (!catalog_text_contains(row.symbol, state.query_upper) &&
        !catalog_text_contains(catalog_upper(row.name), state.query_upper))
      continue;
    feed::CatalogEntry e;
    e.symbol = std::string(row.symbol);
    e.name = std::string(row.name);
    e.asset_class = std::string(row.category);
    return e;
  }
  return std::nullopt;
}

bool vendor_class_allowed(std::string_view class_filter, std::string_view vendor_class) {
  return class_filter.empty() || class_filter == vendor_class;
}

std::vector<feed::CatalogEntry> build_catalog_rows(const CatalogFilters& filters, const CatalogRowSources& sources) {
  const std::string q = catalog_upper(kit::trim(filters.query));
  const std::string& cls = filters.class_filter;
  const bool crypto_tab = cls == "CRYPTO";
  // Outside the crypto tab the filters left over from an earlier visit are replaced by "all", else
  // a forgotten Futures choice would thin out the unfiltered list.
  const CryptoRowFilter crypto{crypto_tab ? filters.market_filter : kCatalogMarketAll,
                               crypto_tab ? std::string_view(filters.venue_filter) : std::string_view()};
  CatalogRowList out;

  // Popular instruments: the untrimmed query, so a trailing space finds none of them.
  PopularInstrumentSearch popular{sources.popular, 0, cls, catalog_upper(filters.query)};
  while (auto e = next_matching_popular_instrument(popular)) out.add(std::move(*e));

  const bool crypto_rows = cls.empty() || crypto_tab;
  if (crypto_rows) {
    // One chosen venue may fill the list more deeply than five venues side by side.
    const std::size_t per_venue = crypto.venue.empty() ? 400 : 2000;
    if (sources.agg && (crypto.venue.empty() || crypto.venue == "agg")) {
      feed::AggInstrumentSearch agg{*sources.agg, 0, q, 200};
      while (auto e = feed::next_matching_agg_instrument(agg))
        if (crypto.passes(*e)) out.add(std::move(*e));
    }
    for (std::size_t i = 0; i < sources.stores.size(); ++i) {
      const auto& store = sources.stores[i];
      // The venue "agg" equals none of the store names, so it skips all five stores.
      if (!store || (!crypto.venue.empty() && crypto.venue != kCatalogStoreFeeds[i])) continue;
      // Held for the whole walk because the entries are read in place; what goes into the list is
      // a copy.
      std::lock_guard lock(store->mutex);
      if (!q.empty()) {
        feed::CatalogSearch walk{0, q, per_venue};
        while (auto e = feed::catalog_search_next(walk, store->entries))
          if (crypto.passes(*e)) out.add(std::move(*e));
      } else {
        // The cap counts entries before the filter: if 150 of the first 400 are spot, the Spot
        // filter gets at most 150 from here.
        const std::size_t n = std::min(per_venue, store->entries.size());
        for (std::size_t j = 0; j < n; ++j)
          if (crypto.passes(store->entries[j])) out.add(store->entries[j]);
      }
    }
  }

  // The latest search's hits stay whatever the query, until the next search replaces them.
  for (const feed::CatalogEntry& e : sources.search_hits)
    if (e.asset_class != "CRYPTO" && (cls.empty() || cls == e.asset_class)) out.add(e);

  // Crypto fallback: the first entries of the three largest venues, matched by symbol or name.
  if (crypto_rows)
    for (std::size_t i = 0; i < 3; ++i) {
      const auto& store = sources.stores[i];
      if (!store) continue;
      std::lock_guard lock(store->mutex);
      // Overlaps the walk above on purpose of depth: with no query and no venue, a store of 2000
      // gave 400 there and can add the other 1600 here, while add() drops the repeats.
      const std::size_t n = std::min<std::size_t>(2000, store->entries.size());
      for (std::size_t j = 0; j < n; ++j) {
        const feed::CatalogEntry& e = store->entries[j];
        if (!crypto.passes(e)) continue;
        if (q.empty() || catalog_text_contains(e.symbol, q) || catalog_text_contains(catalog_upper(e.name), q))
          out.add(e);
      }
    }

  for (std::string_view vendor_class : kVendorCatalogClasses) {
    if (!vendor_class_allowed(cls, vendor_class)) continue;
    // A class whose catalog has not arrived has no key in the map and adds nothing.
    auto it = sources.vendor.find(std::string(vendor_class));
    if (it == sources.vendor.end()) continue;
    for (const twelvedata::VendorCatalogItem& item : it->second) {
      if (!q.empty() && !catalog_text_contains(catalog_upper(item.symbol), q) &&
          !catalog_text_contains(catalog_upper(item.label), q))
        continue;
      feed::CatalogEntry e;
      e.symbol = item.symbol;
      e.name = item.label;
      e.asset_class = std::string(vendor_class);
      out.add(std::move(e));
    }
  }
  // A member of a local is not moved implicitly, so without std::move the whole vector would be
  // copied.
  return std::move(out.rows);
}

}  // namespace korvane::windows
