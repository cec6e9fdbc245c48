#pragma once
// The instrument lists of the five exchanges as common catalog rows: one process-wide store per
// venue filled once by a background fetch, the aggregated instruments walked on the fly, and
// the bounded search walks and ranking the chart's symbol search uses.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-core/kit/clock.h"
#include "korvane-core/market/symbols.h"
#include "korvane-core/net/task.h"

namespace korvane::net {
class Runtime;
}

namespace korvane::feed {

struct CatalogEntry {
  std::string symbol;  // venue prefix + pair, or a bare vendor ticker
  std::string name;
  std::string venue;
  std::optional<std::string> base, quote, feed;
  std::string asset_class = "CRYPTO";
  std::optional<bool> perpetual;
  friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

enum class CatalogVenue : std::uint8_t { Okx, Bybit, Bitmex, Binance, Bitfinex, Agg };

// USDT 0, USDC 1, FDUSD 2, BUSD 3, BTC 4, ETH 5 (ASCII case ignored); other quotes have none.
std::optional<int> quote_asset_rank(std::string_view quote);

CatalogEntry catalog_entry(CatalogVenue venue, const market::VenueSymbol& s);
inline CatalogEntry okx_catalog_entry(const market::VenueSymbol& s) { return catalog_entry(CatalogVenue::Okx, s); }
inline CatalogEntry bybit_catalog_entry(const market::VenueSymbol& s) { return catalog_entry(CatalogVenue::Bybit, s); }
inline CatalogEntry binance_catalog_entry(const market::VenueSymbol& s) {
  return catalog_entry(CatalogVenue::Binance, s);
}

// A venue's new list from its two fetches: spot first, then perpetuals; the quote filter where
// the venue has one; Binance sorted and its spot pairs kept once per base (best quote).
std::vector<CatalogEntry> build_venue_catalog(CatalogVenue venue, std::vector<market::VenueSymbol> spot,
                                              std::vector<market::VenueSymbol> perp);

// Back-off after n failed fetches in a row: 5 s doubling, at most 5 minutes.
std::chrono::milliseconds catalog_retry_delay(std::uint32_t failures);

// One venue's process-wide list; the lock is held only for a length test, a swap, a copy or a
// search walk.
struct VenueCatalogStore {
  std::mutex mutex;
  std::vector<CatalogEntry> entries;
  std::atomic<bool> fetch_in_flight{false};
  // Fetches in a row that left the list empty, and when the next may start (under the lock).
  std::uint32_t failures = 0;
  kit::Clock::Mono retry_at{};
};
// The store of a venue (created on first use); null for Agg.
std::shared_ptr<VenueCatalogStore> venue_catalog_store(CatalogVenue venue);
// The store only when it exists already.
std::shared_ptr<VenueCatalogStore> find_venue_catalog_store(CatalogVenue venue);

// One fetch of a venue's spot (perp false) or perpetual list.
using InstrumentFetch =
    std::function<net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>>(bool perp)>;
// The feed layer's fetch of a venue (none for Agg).
InstrumentFetch default_instrument_fetch(CatalogVenue venue);

// Starts the venue's fetch task when its list is empty, no fetch runs and the back-off of the
// last failure has passed on `clock` (the system clock when null); returns whether it did.
// Windows call it every frame they are shown.
bool spawn_instruments_fetch(net::Runtime& runtime, CatalogVenue venue, InstrumentFetch fetch = nullptr,
                             std::shared_ptr<const kit::Clock> clock = nullptr);
// All five, Binance first.
void spawn_all_instrument_fetches(net::Runtime& runtime, std::shared_ptr<const kit::Clock> clock = nullptr);

// The task itself: both fetches and the swap when the new list is not empty. An empty result
// counts as a failure and sets the back-off; its failure lines are logged for the first failure
// in a row only.
net::Task<void> venue_instruments_task(CatalogVenue venue, std::shared_ptr<VenueCatalogStore> store,
                                       InstrumentFetch fetch, std::shared_ptr<const kit::Clock> clock = nullptr);

// The price step of a symbol as its venue's instrument list gives it: none before the list
// arrives, where the list carries none, or for a symbol it does not hold. Bare Binance pairs and
// their prefixed forms are one symbol.
std::optional<double> instrument_tick_size(std::string_view symbol);
// The price step of an instrument in force: the venue's once its list is known, else the
// built-in step of a well-known spot pair; none otherwise.
std::optional<double> instrument_price_step(std::string_view symbol);
// format_price_for_step with the symbol's step in force.
std::string format_instrument_price(std::string_view symbol, double price, int decimals);
// Notes the steps of a venue's fetched list; every pair is kept, also those the catalog filters.
void note_instrument_tick_sizes(CatalogVenue venue, std::span<const market::VenueSymbol> symbols);

// Copies of every entry of a venue's list.
std::vector<CatalogEntry> catalog_snapshot(CatalogVenue venue);

// A bounded walk over entries: symbol, name, base, quote upper-cased and searched for the query
// (which the caller upper-cases); an empty query matches everything.
struct CatalogSearch {
  std::size_t position = 0;
  std::string query;
  std::size_t remaining = 0;
};
std::optional<CatalogEntry> catalog_search_next(CatalogSearch& state, std::span<const CatalogEntry> entries);

struct AggInstrumentSearch {
  std::vector<market::VenueSymbol> instruments;  // from agg_instrument_catalog
  std::size_t position = 0;
  std::string query;
  std::size_t remaining = 0;
};
std::optional<CatalogEntry> next_matching_agg_instrument(AggInstrumentSearch& state);

// The upper-cased search texts of a list of entries, built once when the list changes so that a
// keystroke only compares bytes.
struct CatalogIndex {
  std::vector<CatalogEntry> entries;
  std::vector<std::string> native, symbol, name, base;  // upper case, one per entry
};
CatalogIndex build_catalog_index(std::vector<CatalogEntry> entries);

// Ranked matches for the chart's symbol search, as indexes into the entries: an exact native name
// first, then the base equal to the query, native names starting with it, bases starting with
// it, then any other symbol or name containing it; ties keep list order. `query` is trimmed and
// upper-cased here; an empty query lists the entries in order. At most `limit` results.
std::vector<std::size_t> rank_catalog_matches(const CatalogIndex& index, std::string_view query, std::size_t limit);

// The venue's own instrument name: the text after a known venue prefix, the Binance pair, or
// the trimmed input.
std::string venue_native_symbol(std::string_view symbol);

}  // namespace korvane::feed
