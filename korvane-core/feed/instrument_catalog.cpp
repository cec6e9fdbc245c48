/*
 * Turns the spot and perpetual lists fetched from five exchanges into common catalog rows, and
 * answers price step and symbol search queries. spawn_instruments_fetch gates a background task
 * per venue; that task runs both fetches, notes the price steps, builds the rows and swaps them
 * into the venue's store. Two process-wide tables hold the results: one store per venue, and one
 * map of steps keyed by catalog symbol, each behind its own mutex. Readers copy a store with
 * catalog_snapshot, then either walk the copy one match per call or index it once and rank queries
 * against the index.
 */
#include "korvane-core/feed/instrument_catalog.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "korvane-core/feed/binance_exchange_info.h"
#include "korvane-core/feed/bitfinex_rest.h"
#include "korvane-core/feed/bitmex_rest.h"
#include "korvane-core/feed/bybit_rest.h"
#include "korvane-core/feed/okx_rest.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/order_book.h"
#include "korvane-core/net/runtime.h"

namespace korvane::feed {

namespace {

// Text constants of one venue. The three message fields are fmt patterns read at run time, so each
// needs exactly the one {} that venue_instruments_task fills: an error text for the fail lines, a
// count for success.
struct VenueRow {
  std::string_view spot_prefix, perp_prefix, spot_label, perp_label, feed;
  std::string_view spot_fail, perp_fail, success;
  bool quote_filter;
};

// Rows stand in the order of CatalogVenue, because the enum value is the index; a new venue must
// take the same place in both. Agg has empty message patterns, as spawn_instruments_fetch turns it
// away before a task could log.
const VenueRow& venue_row(CatalogVenue v) {
  static const std::array<VenueRow, 6> rows{{
      {"OKX:", "OKX-SWAP:", "OKX Spot", "OKX Perpetual", "okx", "okx spot instruments fetch failed: {}",
       "okx swap instruments fetch failed: {}", "okx pairs cached: {} entries", true},
      {"BYBIT:", "BYBIT-LINEAR:", "Bybit Spot", "Bybit Perpetual", "bybit", "bybit spot instruments fetch failed: {}",
       "bybit linear instruments fetch failed: {}", "bybit pairs cached: {} entries", true},
      {"BITMEX:", "BITMEX-PERP:", "BitMEX Spot", "BitMEX Perpetual", "bitmex",
       "bitmex spot instruments fetch failed: {}", "bitmex perp instruments fetch failed: {}",
       "bitmex pairs cached: {} entries", false},
      {"BINANCE:", "BINANCE-FUTURES:", "Binance Spot", "Binance Futures", "binance",
       "binance spot exchangeInfo fetch failed: {}", "binance futures exchangeInfo fetch failed: {}",
       "binance crypto pairs cached: {} entries", true},
      {"BITFINEX:", "BITFINEX-PERP:", "Bitfinex Spot", "Bitfinex Perpetual", "bitfinex",
       "bitfinex spot instruments fetch failed: {}", "bitfinex perp instruments fetch failed: {}",
       "bitfinex pairs cached: {} entries", false},
      {"AGG:", "AGG-PERP:", "Aggregated Spot", "Aggregated Perpetual", "agg", "", "", "", false},
  }};
  return rows[static_cast<std::size_t>(v)];
}

std::shared_ptr<spdlog::logger> catalog_log() { return kit::logger("korvane_app::windows::chart_window"); }

// Bytes outside a-z, UTF-8 bytes included, pass through unchanged.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Full Unicode upper case, with the ASCII fast path.
std::string upper_text(std::string_view s) {
  // A single non-ASCII byte sends the whole string through the Unicode path, so a character is
  // never folded in pieces.
  for (unsigned char c : s)
    if (c >= 0x80) return kit::to_upper(s);
  return ascii_upper(s);
}

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }
// substr clamps the length, so a hay shorter than the needle compares unequal instead of throwing.
bool starts_with(std::string_view hay, std::string_view needle) { return hay.substr(0, needle.size()) == needle; }

// This mutex guards only the slots; the contents of each store have that store's own mutex. There
// are five slots for enum values 0 to 4, so Agg, value 5, must be turned away before indexing.
struct Stores {
  std::mutex mutex;
  std::array<std::shared_ptr<VenueCatalogStore>, 5> stores;
};
Stores& stores() {
  static Stores s;
  return s;
}

// One map serves all venues, since the prefix in each key keeps equal pair names of different
// venues apart.
struct InstrumentTickTable {
  std::mutex mutex;
  std::unordered_map<std::string, double> ticks;  // catalog symbol -> step
};
InstrumentTickTable& instrument_tick_table() {
  static InstrumentTickTable t;
  return t;
}

// Adapts the Binance list to the InstrumentFetch signature. The braces below fill VenueSymbol by
// position, so their order has to follow its fields.
net::Task<std::expected<std::vector<market::VenueSymbol>, std::string>> binance_as_venue_symbols(bool perp) {
  auto list = co_await binance_exchange_info(perp);
  if (!list) co_return std::unexpected(list.error());
  std::vector<market::VenueSymbol> out;
  out.reserve(list->size());
  for (auto& i : *list)
    out.push_back({std::move(i.symbol), std::move(i.base_asset), std::move(i.quote_asset), perp, i.tick_size});
  co_return out;
}

}  // namespace

void note_instrument_tick_sizes(CatalogVenue venue, std::span<const market::VenueSymbol> symbols) {
  if (venue == CatalogVenue::Agg) return;
  InstrumentTickTable& t = instrument_tick_table();
  std::lock_guard lock(t.mutex);
  // The key comes from catalog_entry, so it matches the symbol shown in the catalog. A step of
  // zero or less is skipped and leaves an earlier one in place; a repeated symbol takes the last
  // step.
  for (const auto& s : symbols)
    if (s.tick_size > 0) t.ticks.insert_or_assign(catalog_entry(venue, s).symbol, s.tick_size);
}

std::optional<double> instrument_tick_size(std::string_view symbol) {
  std::string key(symbol);
  // Binance symbols are rebuilt to the prefixed form the table is keyed by: a bare BTCUSDT that
  // parses as spot is looked up as BINANCE:BTCUSDT. Other symbols are looked up exactly as given,
  // case included.
  if (market::default_feed_id_for_symbol(symbol) == std::optional<std::string_view>("binance"))
    if (auto b = market::parse_binance_symbol(symbol))
      key = std::string(b->is_futures ? venue_row(CatalogVenue::Binance).perp_prefix
                                      : venue_row(CatalogVenue::Binance).spot_prefix) +
            b->pair;
  InstrumentTickTable& t = instrument_tick_table();
  std::lock_guard lock(t.mutex);
  auto it = t.ticks.find(key);
  if (it == t.ticks.end()) return std::nullopt;
  return it->second;
}

std::optional<double> instrument_price_step(std::string_view symbol) {
  if (std::optional<double> listed = instrument_tick_size(symbol)) return listed;
  // The built-in steps are the spot pairs' own; a perpetual's may differ, so it waits for its list.
  const std::optional<market::BinanceSymbol> b = market::parse_binance_symbol(symbol);
  if (b && b->is_futures) return std::nullopt;
  // Reached only when the venue's list gave no step and the symbol is not a Binance future.
  if (std::optional<float> builtin = market::builtin_tick_size(symbol)) return static_cast<double>(*builtin);
  return std::nullopt;
}

std::string format_instrument_price(std::string_view symbol, double price, int decimals) {
  return market::format_price_for_step(price, decimals, instrument_price_step(symbol));
}

// The rank serves twice in build_venue_catalog: as the sort order of Binance quotes, and as the
// filter, where no rank means the pair is dropped.
std::optional<int> quote_asset_rank(std::string_view quote) {
  static constexpr std::array<std::string_view, 6> kRanked{"USDT", "USDC", "FDUSD", "BUSD", "BTC", "ETH"};
  const std::string q = ascii_upper(quote);
  for (std::size_t i = 0; i < kRanked.size(); ++i)
    if (q == kRanked[i]) return static_cast<int>(i);
  return std::nullopt;
}

// A perpetual's name is just "Perpetual", so only its symbol tells the pair; a spot row reads like
// "BTC / USDT". Price steps and catalog rows both take their symbol from here, so changing the
// prefix logic changes the keys of the step table too.
CatalogEntry catalog_entry(CatalogVenue venue, const market::VenueSymbol& s) {
  const VenueRow& row = venue_row(venue);
  CatalogEntry e;
  e.name = s.is_perp ? std::string("Perpetual") : s.base + " / " + s.quote;
  e.symbol = std::string(s.is_perp ? row.perp_prefix : row.spot_prefix) + s.pair;
  e.venue = s.is_perp ? row.perp_label : row.spot_label;
  e.base = s.base;
  e.quote = s.quote;
  e.feed = std::string(row.feed);
  e.asset_class = "CRYPTO";
  e.perpetual = s.is_perp;
  return e;
}

std::vector<CatalogEntry> build_venue_catalog(CatalogVenue venue, std::vector<market::VenueSymbol> spot,
                                              std::vector<market::VenueSymbol> perp) {
  const bool filter = venue_row(venue).quote_filter;
  if (venue == CatalogVenue::Binance) {
    auto key_less = [](const market::VenueSymbol& a, const market::VenueSymbol& b) {
      if (a.base != b.base) return a.base < b.base;
      // The 1000 places unranked quotes behind the ranked ones, whose ranks end at 5. For base ETH
      // the order is USDT (0), USDC (1), BTC (4), then the rest by pair name.
      const int ra = quote_asset_rank(a.quote).value_or(1000), rb = quote_asset_rank(b.quote).value_or(1000);
      if (ra != rb) return ra < rb;
      return a.pair < b.pair;
    };
    if (spot.size() >= 2) std::stable_sort(spot.begin(), spot.end(), key_less);
    if (perp.size() >= 2) std::stable_sort(perp.begin(), perp.end(), key_less);
  }
  std::vector<CatalogEntry> out;
  out.reserve(spot.size() + perp.size());
  std::set<std::string> bases;
  for (const auto& s : spot) {
    if (filter && !quote_asset_rank(s.quote)) continue;
    // Relies on the sort above: the first pair seen for a base has its best quote. With ETHUSDT,
    // ETHUSDC and ETHBTC in that order, only ETHUSDT is kept.
    if (venue == CatalogVenue::Binance && !bases.insert(s.base).second) continue;
    out.push_back(catalog_entry(venue, s));
  }
  // Perpetuals are not thinned out per base; each one with an accepted quote stays.
  for (const auto& s : perp) {
    if (filter && !quote_asset_rank(s.quote)) continue;
    out.push_back(catalog_entry(venue, s));
  }
  return out;
}

// The shared pointer lets a running task and its readers hold the same store without holding the
// lock on the slots.
std::shared_ptr<VenueCatalogStore> venue_catalog_store(CatalogVenue venue) {
  if (venue == CatalogVenue::Agg) return nullptr;
  Stores& s = stores();
  std::lock_guard lock(s.mutex);
  auto& slot = s.stores[static_cast<std::size_t>(venue)];
  if (!slot) slot = std::make_shared<VenueCatalogStore>();
  return slot;
}

// Lets a reader look without creating a store; a venue never requested gives null, which
// catalog_snapshot turns into an empty list.
std::shared_ptr<VenueCatalogStore> find_venue_catalog_store(CatalogVenue venue) {
  if (venue == CatalogVenue::Agg) return nullptr;
  Stores& s = stores();
  std::lock_guard lock(s.mutex);
  return s.stores[static_cast<std::size_t>(venue)];
}

InstrumentFetch default_instrument_fetch(CatalogVenue venue) {
  switch (venue) {
    case CatalogVenue::Okx:
      return okx_instruments;
    case CatalogVenue::Bybit:
      return bybit_instruments;
    case CatalogVenue::Bitmex:
      return bitmex_instruments;
    case CatalogVenue::Binance:
      return binance_as_venue_symbols;
    case CatalogVenue::Bitfinex:
      return bitfinex_instruments;
    case CatalogVenue::Agg:
      break;
  }
  // Becomes an empty std::function, which throws if called, so test it first.
  return nullptr;
}

std::chrono::milliseconds catalog_retry_delay(std::uint32_t failures) {
  if (failures == 0) return std::chrono::milliseconds(0);
  std::int64_t ms = 5000;
  // Doubles once per failure after the first: 1 gives 5 s, 3 gives 20 s, 6 gives 160 s, and 7
  // reaches 320 s, which is cut to 300 s. Stopping at the cap also keeps a large failure count
  // from overflowing ms.
  for (std::uint32_t i = 1; i < failures && ms < 300000; ++i) ms *= 2;
  return std::chrono::milliseconds(std::min<std::int64_t>(ms, 300000));
}

net::Task<void> venue_instruments_task(CatalogVenue venue, std::shared_ptr<VenueCatalogStore> store,
                                       InstrumentFetch fetch, std::shared_ptr<const kit::Clock> clock) {
  if (!clock) clock = kit::system_clock();
  const VenueRow& row = venue_row(venue);
  auto log = catalog_log();
  bool failing;
  {
    // The lock is scoped to this read, because it must not be held across the co_await calls
    // below.
    std::lock_guard lock(store->mutex);
    failing = store->failures > 0;
  }
  // A venue that keeps failing is logged once, not at every retry.
  const auto level = failing ? spdlog::level::debug : spdlog::level::warn;
  // A failed fetch leaves its list empty and the other one still runs. If either yields usable
  // rows, the result counts as a success.
  std::vector<market::VenueSymbol> spot, perp;
  if (auto r = co_await fetch(false))
    spot = std::move(*r);
  else
    log->log(level, fmt::runtime(row.spot_fail), r.error());
  if (auto r = co_await fetch(true))
    perp = std::move(*r);
  else
    log->log(level, fmt::runtime(row.perp_fail), r.error());
  // Steps are noted before the lists are moved into build_venue_catalog, which also drops pairs
  // whose steps are still wanted.
  note_instrument_tick_sizes(venue, spot);
  note_instrument_tick_sizes(venue, perp);
  std::vector<CatalogEntry> list = build_venue_catalog(venue, std::move(spot), std::move(perp));
  if (!list.empty()) log->info(fmt::runtime(row.success), list.size());
  // Declared outside the locked block so that the replaced entries are freed after the mutex is
  // released.
  std::vector<CatalogEntry> old;
  {
    std::lock_guard lock(store->mutex);
    if (list.empty()) {
      // Counted before the delay is computed, so the first failure already waits 5 s. Entries
      // already in the store are left alone.
      ++store->failures;
      store->retry_at = clock->now_mono() + catalog_retry_delay(store->failures);
    } else {
      store->failures = 0;
      old = std::exchange(store->entries, std::move(list));
    }
  }
  // Cleared after the outcome is stored; any earlier, a caller could start another fetch while
  // still seeing the old entries and retry time.
  store->fetch_in_flight.store(false);
}

bool spawn_instruments_fetch(net::Runtime& runtime, CatalogVenue venue, InstrumentFetch fetch,
                             std::shared_ptr<const kit::Clock> clock) {
  if (venue == CatalogVenue::Agg) return false;
  if (!clock) clock = kit::system_clock();
  auto store = venue_catalog_store(venue);
  {
    std::lock_guard lock(store->mutex);
    // A filled list ends the matter: this function does not refresh it.
    if (!store->entries.empty()) return false;
    // retry_at has a meaning only after a failure, hence the test of the count first.
    if (store->failures > 0 && clock->now_mono() < store->retry_at) return false;
  }
  bool expected = false;
  // Several callers may pass the tests above; the exchange lets only the one that flips the flag
  // go on. From here the task owns the flag and resets it at its end.
  if (!store->fetch_in_flight.compare_exchange_strong(expected, true)) return false;
  if (!fetch) fetch = default_instrument_fetch(venue);
  runtime.spawn(venue_instruments_task(venue, store, std::move(fetch), std::move(clock)), "instrument_catalog");
  return true;
}

void spawn_all_instrument_fetches(net::Runtime& runtime, std::shared_ptr<const kit::Clock> clock) {
  for (CatalogVenue v :
       {CatalogVenue::Binance, CatalogVenue::Okx, CatalogVenue::Bybit, CatalogVenue::Bitfinex, CatalogVenue::Bitmex})
    spawn_instruments_fetch(runtime, v, nullptr, clock);
}

std::vector<CatalogEntry> catalog_snapshot(CatalogVenue venue) {
  auto store = find_venue_catalog_store(venue);
  if (!store) return {};
  std::lock_guard lock(store->mutex);
  return store->entries;
}

// Returns at most one match per call and resumes behind it. remaining counts calls, not entries
// looked at: with 2 remaining and matches at 1 and 4, the calls return those two, then nothing.
// The same list must be passed each time, because position is an index into it.
std::optional<CatalogEntry> catalog_search_next(CatalogSearch& state, std::span<const CatalogEntry> entries) {
  if (state.remaining == 0) return std::nullopt;
  --state.remaining;
  while (state.position < entries.size()) {
    const CatalogEntry& e = entries[state.position++];
    if (state.query.empty() || contains(upper_text(e.symbol), state.query) ||
        contains(upper_text(e.name), state.query) || (e.base && contains(upper_text(*e.base), state.query)) ||
        (e.quote && contains(upper_text(*e.quote), state.query)))
      return e;
  }
  return std::nullopt;
}

// Same walk as catalog_search_next, but a row is built only for a match. The display name is not
// searched, so "PERPETUAL" finds nothing through it, while "PERP" matches the AGG-PERP: prefix.
std::optional<CatalogEntry> next_matching_agg_instrument(AggInstrumentSearch& state) {
  if (state.remaining == 0) return std::nullopt;
  --state.remaining;
  const VenueRow& row = venue_row(CatalogVenue::Agg);
  while (state.position < state.instruments.size()) {
    const market::VenueSymbol& s = state.instruments[state.position++];
    const std::string full = upper_text(std::string(s.is_perp ? row.perp_prefix : row.spot_prefix) + s.pair);
    if (state.query.empty() || contains(full, state.query) || contains(upper_text(s.base), state.query) ||
        contains(upper_text(s.quote), state.query))
      return catalog_entry(CatalogVenue::Agg, s);
  }
  return std::nullopt;
}

CatalogIndex build_catalog_index(std::vector<CatalogEntry> entries) {
  CatalogIndex ix;
  const std::size_t n = entries.size();
  ix.native.reserve(n);
  ix.symbol.reserve(n);
  ix.name.reserve(n);
  ix.base.reserve(n);
  for (const auto& e : entries) {
    ix.native.push_back(upper_text(venue_native_symbol(e.symbol)));
    ix.symbol.push_back(upper_text(e.symbol));
    ix.name.push_back(upper_text(e.name));
    // A missing base still adds an empty string, since all four text lists must share the indexes
    // of entries.
    ix.base.push_back(e.base ? upper_text(*e.base) : std::string());
  }
  // Moved last, as the loop above reads from it.
  ix.entries = std::move(entries);
  return ix;
}

std::vector<std::size_t> rank_catalog_matches(const CatalogIndex& index, std::string_view query, std::size_t limit) {
  const std::string q = upper_text(kit::trim(query));
  const std::size_t n = index.entries.size();
  std::vector<std::size_t> out;
  if (q.empty()) {
    for (std::size_t i = 0; i < n && out.size() < limit; ++i) out.push_back(i);
    return out;
  }
  // Five tiers; each tier keeps list order.
  std::array<std::vector<std::size_t>, 5> tiers;
  // Each entry lands in the first tier that fits. For "BTC" and a list of WBTCUSDT, BTCDOMUSDT,
  // BTCUSDT with bases WBTC, BTCDOM, BTC, the tiers are 4, 2 and 1, so the result is 2, 1, 0. The
  // whole list is sorted into tiers before the limit applies, because a late entry can outrank
  // earlier ones.
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& native = index.native[i];
    const std::string& base = index.base[i];
    int tier = -1;
    if (native == q)
      tier = 0;
    else if (!base.empty() && base == q)
      tier = 1;
    else if (starts_with(native, q))
      tier = 2;
    else if (!base.empty() && starts_with(base, q))
      tier = 3;
    else if (contains(index.symbol[i], q) || contains(index.name[i], q))
      tier = 4;
    if (tier >= 0) tiers[static_cast<std::size_t>(tier)].push_back(i);
  }
  for (const auto& t : tiers)
    for (std::size_t i : t) {
      // Tested before the push, so a limit of 0 gives an empty result.
      if (out.size() >= limit) return out;
      out.push_back(i);
    }
  return out;
}

std::string venue_native_symbol(std::string_view symbol) {
  const std::string_view t = kit::trim(symbol);
  // A colon in first place does not count as a prefix.
  if (auto colon = t.find(':'); colon != std::string_view::npos && colon > 0) {
    static constexpr std::array<std::string_view, 12> kPrefixes{
        "OKX",     "OKX-SWAP",        "BYBIT",    "BYBIT-LINEAR",  "BITMEX", "BITMEX-PERP",
        "BINANCE", "BINANCE-FUTURES", "BITFINEX", "BITFINEX-PERP", "AGG",    "AGG-PERP"};
    // Only the prefix is folded for the comparison; "okx:btc-usdt" returns "btc-usdt" in its own
    // case. The names repeat the prefixes of venue_row without the colon, so a new venue has to be
    // added in both places.
    const std::string prefix = ascii_upper(t.substr(0, colon));
    for (std::string_view p : kPrefixes)
      if (prefix == p) return std::string(t.substr(colon + 1));
  }
  // Reached for bare symbols and unknown prefixes. Text not classed as crypto, or that does not
  // parse as a Binance symbol, is returned whole, trimmed.
  if (market::asset_class_of_symbol(t) == "Crypto")
    if (auto b = market::parse_binance_symbol(t)) return b->pair;
  return std::string(t);
}

}  // namespace korvane::feed
