/*
 * Fetches the vendor's reference data as tasks that end in typed rows or a TwelvedataError. The
 * stock, ETF, commodity and forex lists go through cached_catalog, which tries the shared
 * CatalogCache first and, on a miss, asks the vendor, writes the rows back as text and stores them
 * with an expiry. The other requests go straight to vendor_get with a decoder and leave that cache
 * alone. The two calendars have hand-written readers because their answers come in several JSON
 * shapes, which are tried in a fixed order.
 */
#include "korvane-core/feed/twelvedata/reference_requests.h"

#include "korvane-core/kit/json_reader.h"
#include "korvane-core/net/runtime.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace korvane::twelvedata {

// Readers share the lock, so lookups don't block one another. The returned shared_ptr keeps the
// text alive after the lock is released, even if a store replaces the entry meanwhile.
std::optional<std::shared_ptr<const std::string>> CatalogCache::lookup(const std::string& key,
                                                                       kit::Clock::Mono now) const {
  std::shared_lock lk(mu_);
  auto it = entries_.find(key);
  // The expiry instant itself is already a miss: an entry expiring at 100 is served at 99 but not
  // at 100. An expired entry stays in the map until a store under the same key overwrites it.
  if (it == entries_.end() || !(now < it->second.expiry)) return std::nullopt;
  return it->second.text;
}

void CatalogCache::store(std::string key, std::string text, kit::Clock::Mono expiry) {
  // The shared text is built before the exclusive lock is taken, so readers wait only for the map
  // update.
  auto shared = std::make_shared<const std::string>(std::move(text));
  std::unique_lock lk(mu_);
  entries_[std::move(key)] = Entry{std::move(shared), expiry};
}

namespace {

template <class Row>
using RowsResult = std::expected<std::vector<Row>, TwelvedataError>;

// Runs one catalog request through the cache. The arguments are taken by value because the
// coroutine uses them after it suspends. read_resp reads the vendor's answer, while read_rows
// reads the cached form, so read_rows must accept whatever write_rows produces. No lock is held
// across the await: two tasks that miss together both ask the vendor, and the later store wins.
template <class Row, class ReadResp, class ReadRows, class WriteRows>
net::Task<RowsResult<Row>> cached_catalog(TwelvedataClient client, CatalogCacheRef cache, std::chrono::nanoseconds ttl,
                                          std::string name, std::string path, QueryParams params, ReadResp read_resp,
                                          ReadRows read_rows, WriteRows write_rows) {
  // The key is built from the name alone, not from params. A parameter that can vary must
  // therefore be part of the name, or different requests would share one entry.
  const std::string key = catalog_cache_key(name, {});
  const auto& clock = *client.time.clock;
  if (auto hit = cache->lookup(key, clock.now_mono())) {
    // A stored text that no longer reads counts as a miss.
    if (auto rows = read_rows(**hit)) co_return std::move(*rows);
  }
  // client is passed on without a move because the clock reached through it is read again after
  // the await.
  auto op = vendor_get<std::vector<Row>>(client, std::move(path), std::move(params), 1,
                                         text_decoder<std::vector<Row>>(read_resp));
  auto rows = co_await std::move(op);
  // An error returns before the store, so a failed request is never cached and the next call asks
  // again. An empty list is a success and is cached like any other.
  if (!rows) co_return rows;
  // The lifetime counts from the arrival of the answer, not from the request. With a ttl of zero
  // the expiry equals the current time, so the next lookup misses.
  const auto expiry = clock.now_mono() + std::chrono::duration_cast<kit::Clock::Mono::duration>(ttl);
  cache->store(key, write_rows(*rows), expiry);
  co_return rows;
}

}  // namespace

net::Task<std::expected<std::vector<StockRow>, TwelvedataError>> fetch_stock_catalog(TwelvedataClient client,
                                                                                     CatalogCacheRef cache,
                                                                                     std::chrono::nanoseconds ttl,
                                                                                     std::string market) {
  // market is copied here because it is needed again for the cache name: "US" gives country=US and
  // the name "stocks_US", keeping each market in its own entry.
  QueryParams params{{"country", market}};
  return cached_catalog<StockRow>(std::move(client), std::move(cache), ttl, "stocks_" + market, "/stocks",
                                  std::move(params), read_stocks_resp, read_stock_rows, write_stock_rows);
}

net::Task<std::expected<std::vector<EtfRow>, TwelvedataError>> fetch_etf_catalog(TwelvedataClient client,
                                                                                 CatalogCacheRef cache,
                                                                                 std::chrono::nanoseconds ttl) {
  return cached_catalog<EtfRow>(std::move(client), std::move(cache), ttl, "etfs_us", "/etfs", {{"country", "US"}},
                                read_etfs_resp, read_etf_rows, write_etf_rows);
}

net::Task<std::expected<std::vector<CommodityRow>, TwelvedataError>> fetch_commodity_catalog(
    TwelvedataClient client, CatalogCacheRef cache, std::chrono::nanoseconds ttl) {
  return cached_catalog<CommodityRow>(std::move(client), std::move(cache), ttl, "commodities", "/commodities", {},
                                      read_commodities_resp, read_commodity_rows, write_commodity_rows);
}

net::Task<std::expected<std::vector<ForexPairRow>, TwelvedataError>> fetch_forex_pair_catalog(
    TwelvedataClient client, CatalogCacheRef cache, std::chrono::nanoseconds ttl) {
  return cached_catalog<ForexPairRow>(std::move(client), std::move(cache), ttl, "forex_pairs", "/forex_pairs", {},
                                      read_forex_resp, read_forex_pair_rows, write_forex_pair_rows);
}

// Accepts an object holding "ipo_calendar", an object keyed by date, or a bare array, and returns
// the rows in ascending date order. Malformed JSON returns the parser's message; valid JSON of
// another shape returns the fixed mismatch text. An empty object passes as a date-keyed one and
// gives an empty list.
std::expected<std::vector<IpoCalendarRow>, std::string> read_ipo_calendar(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const kit::JsonValue& v = *parsed;
  std::optional<std::vector<IpoCalendarRow>> rows;
  // The wrapped shape goes first: tried later, its "ipo_calendar" key would be taken for a date.
  if (v.is_object()) {
    const auto keys = v.keys();
    const kit::JsonValue* list = nullptr;
    bool repeated = false;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != "ipo_calendar") continue;
      if (list) repeated = true;
      list = &v.items()[i];
    }
    // A repeated key, or a list that doesn't read, leaves rows unset, and the date-keyed reading
    // below is tried next.
    if (list && !repeated)
      if (auto r = read_ipo_calendar_row(*list)) rows = std::move(*r);
  }
  if (!rows && v.is_object()) {
    // One group that doesn't read rejects the whole object rather than giving partial rows. If a
    // date key is repeated, the last group replaces the earlier ones.
    std::map<std::string, std::vector<IpoCalendarRow>> groups;
    bool ok = true;
    for (size_t i = 0; i < v.keys().size() && ok; ++i) {
      auto r = read_ipo_calendar_row(v.items()[i]);
      if (!r)
        ok = false;
      else
        groups[v.keys()[i]] = std::move(*r);
    }
    if (ok) {
      std::vector<IpoCalendarRow> flat;
      for (auto& [date, list] : groups)
        for (auto& row : list) {
          // The group's key only fills a gap; a row that carries its own date keeps it, which may
          // place it outside its group after the sort.
          if (!row.date) row.date = date;
          flat.push_back(std::move(row));
        }
      rows = std::move(flat);
    }
  }
  if (!rows && v.is_array())
    if (auto r = read_ipo_calendar_row(v)) rows = std::move(*r);
  if (!rows) return std::unexpected("data did not match any variant of untagged enum Wire");
  // Stable, so rows of the same date keep the order they were read in.
  std::stable_sort(rows->begin(), rows->end(), [](const IpoCalendarRow& a, const IpoCalendarRow& b) {
    return a.date < b.date;  // nullopt sorts first
  });
  return std::move(*rows);
}

// The dates are passed to the vendor as given; their format and order are not checked here.
net::Task<std::expected<std::vector<IpoCalendarRow>, TwelvedataError>> fetch_ipo_calendar(TwelvedataClient client,
                                                                                          std::string start_date,
                                                                                          std::string end_date) {
  Decoder<std::vector<IpoCalendarRow>> decode = [](std::string_view body) { return read_ipo_calendar(body); };
  return vendor_get<std::vector<IpoCalendarRow>>(
      std::move(client), "/ipo_calendar", {{"start_date", std::move(start_date)}, {"end_date", std::move(end_date)}}, 1,
      std::move(decode));
}

net::Task<std::expected<std::vector<SymbolSearchResult>, TwelvedataError>> search_symbols(TwelvedataClient client,
                                                                                          std::string text,
                                                                                          std::uint32_t limit) {
  // The limit is capped at 120: 500 is sent as "120", 30 as "30". Zero has no lower bound and is
  // sent as "0".
  return vendor_get<std::vector<SymbolSearchResult>>(
      std::move(client), "/symbol_search",
      {{"symbol", std::move(text)}, {"outputsize", std::to_string(std::min<std::uint32_t>(limit, 120))}}, 1,
      text_decoder<std::vector<SymbolSearchResult>>(read_symbol_search_resp));
}

net::Task<std::expected<StatisticsResp, TwelvedataError>> fetch_statistics(TwelvedataClient client,
                                                                           std::string symbol) {
  return vendor_get<StatisticsResp>(std::move(client), "/statistics", {{"symbol", std::move(symbol)}}, 1,
                                    text_decoder<StatisticsResp>(read_statistics_resp_text));
}

net::Task<std::expected<CompanyProfile, TwelvedataError>> fetch_profile(TwelvedataClient client, std::string symbol) {
  return vendor_get<CompanyProfile>(std::move(client), "/profile", {{"symbol", std::move(symbol)}}, 1,
                                    text_decoder<CompanyProfile>(read_company_profile));
}

net::Task<std::expected<EarningsResp, TwelvedataError>> fetch_earnings(TwelvedataClient client, std::string symbol) {
  return vendor_get<EarningsResp>(std::move(client), "/earnings", {{"symbol", std::move(symbol)}}, 1,
                                  text_decoder<EarningsResp>(read_earnings_resp));
}

net::Task<std::expected<DividendsResp, TwelvedataError>> fetch_dividends(TwelvedataClient client, std::string symbol) {
  return vendor_get<DividendsResp>(std::move(client), "/dividends", {{"symbol", std::move(symbol)}}, 1,
                                   text_decoder<DividendsResp>(read_dividends_resp));
}

net::Task<std::expected<SplitsResp, TwelvedataError>> fetch_splits(TwelvedataClient client, std::string symbol) {
  return vendor_get<SplitsResp>(std::move(client), "/splits", {{"symbol", std::move(symbol)}}, 1,
                                text_decoder<SplitsResp>(read_splits_resp));
}

// Accepts a bare array or an object with exactly one "dividends_calendar" key. Unlike the IPO
// reader it has no date-keyed shape and does not sort, so an empty object is an error here.
std::expected<std::vector<DividendCalendarRow>, std::string> read_dividends_calendar(std::string_view body) {
  auto parsed = kit::parse_json(body);
  if (!parsed) return std::unexpected(parsed.error().to_string());
  const kit::JsonValue& v = *parsed;
  if (v.is_array()) {
    if (auto r = read_dividend_calendar_row(v)) return std::move(*r);
  }
  if (v.is_object()) {
    const kit::JsonValue* list = nullptr;
    int seen = 0;
    for (size_t i = 0; i < v.keys().size(); ++i)
      if (v.keys()[i] == "dividends_calendar") {
        list = &v.items()[i];
        ++seen;
      }
    // list points into parsed, so it is read before that value goes out of scope. With two such
    // keys seen is 2 and the body is refused instead of one being picked.
    if (list && seen == 1)
      if (auto r = read_dividend_calendar_row(*list)) return std::move(*r);
  }
  return std::unexpected("data did not match any variant of untagged enum DividendsCalendarWire");
}

net::Task<std::expected<std::vector<DividendCalendarRow>, TwelvedataError>> fetch_dividends_calendar(
    TwelvedataClient client, std::string start_date, std::string end_date) {
  Decoder<std::vector<DividendCalendarRow>> decode = [](std::string_view body) {
    return read_dividends_calendar(body);
  };
  return vendor_get<std::vector<DividendCalendarRow>>(
      std::move(client), "/dividends_calendar",
      {{"start_date", std::move(start_date)}, {"end_date", std::move(end_date)}}, 1, std::move(decode));
}

namespace {
// Shared by the three statement requests, so the same symbol and flag give them identical
// parameters.
QueryParams statement_params(std::string symbol, bool quarterly) {
  return {{"symbol", std::move(symbol)}, {"period", quarterly ? "quarterly" : "annual"}};
}
}  // namespace

// quarterly changes only the period parameter; the same decoder reads annual and quarterly
// answers.
net::Task<std::expected<IncomeStatementResp, TwelvedataError>> fetch_income_statement(TwelvedataClient client,
                                                                                      std::string symbol,
                                                                                      bool quarterly) {
  return vendor_get<IncomeStatementResp>(std::move(client), "/income_statement",
                                         statement_params(std::move(symbol), quarterly), 1,
                                         text_decoder<IncomeStatementResp>(read_income_statement_resp));
}

net::Task<std::expected<BalanceSheetResp, TwelvedataError>> fetch_balance_sheet(TwelvedataClient client,
                                                                                std::string symbol, bool quarterly) {
  return vendor_get<BalanceSheetResp>(std::move(client), "/balance_sheet",
                                      statement_params(std::move(symbol), quarterly), 1,
                                      text_decoder<BalanceSheetResp>(read_balance_sheet_resp));
}

net::Task<std::expected<CashFlowResp, TwelvedataError>> fetch_cash_flow(TwelvedataClient client, std::string symbol,
                                                                        bool quarterly) {
  return vendor_get<CashFlowResp>(std::move(client), "/cash_flow", statement_params(std::move(symbol), quarterly), 1,
                                  text_decoder<CashFlowResp>(read_cash_flow_resp));
}

}  // namespace korvane::twelvedata
