/*
 * Turns the stocks window's wishes into coroutines on the vendor's runtime and brings their
 * answers back into shared slots. A spawn function builds the vendor request, starts a job from
 * the window's `loads`, and passes both with the target slot into a task that outlives the call.
 * Loads tied to a symbol first record the symbol and statement period in `choice`, and each such
 * task compares itself with that record after its await. Date helpers at the middle of the code
 * supply the ranges that the calendar requests need.
 */
#include "korvane-app/windows/stocks/stocks_loads.h"

#include <chrono>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/feed/twelvedata/reference_requests.h"
#include "korvane-core/feed/twelvedata/vendor_runtime.h"
#include "korvane-core/net/runtime.h"

namespace korvane::windows {

namespace td = twelvedata;

namespace {

using LoadJob = kit::JobReporter<std::monostate>;
using ChoiceSlot = feed::SharedLocked<StocksChoice>;
// A vendor request yields either its value or an error, so the tasks below see a failure as an
// ordinary result to test.
template <class T>
using VendorTask = net::Task<std::expected<T, td::TwelvedataError>>;

// An empty `quarterly` marks a load that does not depend on the statement period, so just the
// symbol is compared. A quarterly load of a symbol whose choice has since become annual is no
// longer wanted.
bool stocks_load_still_wanted(const ChoiceSlot& choice, const std::string& symbol, std::optional<bool> quarterly) {
  return choice->read(
      [&](const StocksChoice& c) { return c.symbol == symbol && (!quarterly || c.quarterly == *quarterly); });
}

// Runs one vendor request of a symbol and publishes it, unless the window moved on meanwhile.
template <class T>
net::Task<void> stocks_symbol_task(VendorTask<T> op, Slot<T> slot, LoadJob job, ChoiceSlot choice, std::string symbol,
                                   std::optional<bool> quarterly, std::string prefix, std::optional<LoadGuard> guard) {
  // The parameters are held by value in the coroutine's frame, since the caller's variables may be
  // gone by the time this resumes. That also keeps `guard` alive until the task ends, which is
  // what marks the load as in flight.
  auto r = co_await std::move(op);
  // Tested after the await because the user may have cancelled or moved on in the meantime. A
  // stale result ends silently: neither its value nor its error reaches the window, and the slot
  // keeps what it had.
  if (job.cancelled() || !stocks_load_still_wanted(choice, symbol, quarterly)) co_return;
  if (r)
    slot->set(Tagged<T>{symbol, quarterly.value_or(false), std::move(*r)});
  else
    job.fail(prefix + r.error().to_string());
}

// Runs one request whose answer does not depend on the chosen symbol.
template <class T>
net::Task<void> stocks_plain_task(VendorTask<T> op, feed::SharedLocked<T> slot, LoadJob job, std::string prefix) {
  // There is no choice to compare with here, so cancellation is the one thing that stops the
  // answer from being published.
  auto r = co_await std::move(op);
  if (job.cancelled()) co_return;
  if (r)
    slot->set(std::move(*r));
  else
    job.fail(prefix + r.error().to_string());
}

// Like stocks_plain_task, but the slot holds an optional, so a reader can tell "never loaded" from
// "loaded and empty". spawn_catalog_load relies on that for the IPO calendar.
template <class T>
net::Task<void> stocks_optional_task(VendorTask<T> op, feed::SharedLocked<std::optional<T>> slot, LoadJob job,
                                     std::string prefix) {
  auto r = co_await std::move(op);
  if (job.cancelled()) co_return;
  if (r)
    slot->set(std::move(*r));
  else
    job.fail(prefix + r.error().to_string());
}

// Stores the list under its market code in a cache of several markets, instead of replacing a
// whole slot. The code is owned by the task because it is needed again after the await, as the key
// and in the error text.
net::Task<void> stocks_market_list_task(td::TwelvedataClient client, td::CatalogCacheRef cache, std::string code,
                                        feed::SharedLocked<MarketListCache> lists, LoadJob job) {
  auto op = td::fetch_stock_catalog(std::move(client), std::move(cache), td::kCatalogTtl, code);
  auto r = co_await std::move(op);
  if (job.cancelled()) co_return;
  if (r)
    lists->write([&](MarketListCache& c) { market_list_cache_put(c, code, std::move(*r)); });
  else
    job.fail("stocks (" + code + "): " + r.error().to_string());
}

// Without a runtime handle nothing is spawned and the task is simply dropped.
void stocks_spawn(const StocksVendor& vendor, net::Task<void> task, const char* name) {
  if (vendor.handle) vendor.handle->spawn(std::move(task), name);
}

// Requests the three statements as separate tasks, each with its own job, so one can fail while
// the others still publish. The period `q` goes both into the request and into the task, where it
// is checked against the choice and stored with the answer.
void spawn_statements_for(const StocksVendor& vendor, StocksWindowState& st, const std::string& symbol, bool q) {
  const td::TwelvedataClient& c = vendor.client;
  stocks_spawn(vendor,
               stocks_symbol_task<td::IncomeStatementResp>(td::fetch_income_statement(c, symbol, q),
                                                           st.income_statement, st.loads.start(), st.choice, symbol, q,
                                                           "income_statement: ", std::nullopt),
               "stocks income statement");
  stocks_spawn(
      vendor,
      stocks_symbol_task<td::BalanceSheetResp>(td::fetch_balance_sheet(c, symbol, q), st.balance_sheet,
                                               st.loads.start(), st.choice, symbol, q, "balance_sheet: ", std::nullopt),
      "stocks balance sheet");
  stocks_spawn(vendor,
               stocks_symbol_task<td::CashFlowResp>(td::fetch_cash_flow(c, symbol, q), st.cash_flow, st.loads.start(),
                                                    st.choice, symbol, q, "cash_flow: ", std::nullopt),
               "stocks cash flow");
}

}  // namespace

// Zero padding gives 2024-03-05 for the fifth of March, so for four-digit years the texts also
// sort in date order.
std::string format_ymd(const kit::CivilDate& d) { return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day); }

// Goes through a running day number, which takes care of month ends and leap years: 2024-02-28
// plus 2 is 2024-03-01. Negative counts go back in time.
kit::CivilDate add_days(const kit::CivilDate& d, int days) {
  return kit::civil_from_days(kit::days_from_civil(d.year, d.month, d.day) + days);
}

kit::CivilDate utc_today() {
  const auto now = std::chrono::system_clock::now();
  // System time counts from 1970-01-01 in UTC, so whole days of it are UTC dates.
  const auto days = std::chrono::floor<std::chrono::days>(now).time_since_epoch().count();
  return kit::civil_from_days(days);
}

kit::CivilDate local_today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  // If the local time cannot be worked out, the UTC date stands in for it.
  if (localtime_r(&t, &tm) == nullptr) return utc_today();
  // std::tm counts years from 1900 and months from 0, hence the two corrections.
  return kit::CivilDate{tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday)};
}

// The two dates can differ by a day. With UTC at 2024-03-02 and local at 2024-03-01, the next 90
// days run from 2024-03-01 to 2024-05-31 and the past 30 from 2024-01-31 to 2024-03-02.
IpoRange ipo_load_range(IpoWindow window, const kit::CivilDate& utc, const kit::CivilDate& local) {
  // Day numbers are compared, so month and year borders need no special handling. When both dates
  // are equal it does not matter which one is taken as first.
  const bool local_first =
      kit::days_from_civil(local.year, local.month, local.day) < kit::days_from_civil(utc.year, utc.month, utc.day);
  const kit::CivilDate& first = local_first ? local : utc;
  const kit::CivilDate& last = local_first ? utc : local;
  if (window == IpoWindow::Past30Days) return {format_ymd(add_days(first, -30)), format_ymd(last), "past 30 days"};
  return {format_ymd(first), format_ymd(add_days(last, 90)), "next 90 days"};
}

// Makes the symbol the current choice, has it watched by the scheduler, and starts all of its
// loads. The choice has to be written before any task is spawned: a task that finished against the
// old choice would throw its answer away.
void spawn_symbol_fundamentals_load(const StocksVendor& vendor, StocksWindowState& st, const std::string& symbol) {
  st.load_generation->fetch_add(1);
  bool quarterly = st.statements_quarterly;
  // Symbol and period change in one write, so a finishing task cannot see the new symbol together
  // with the old period.
  st.choice->write([&](StocksChoice& c) {
    c.symbol = symbol;
    c.quarterly = quarterly;
  });
  if (vendor.scheduler.watched) {
    // insert reports true just for a symbol not yet in the set, so choosing a symbol again sends
    // no second Watch command.
    const bool fresh = vendor.scheduler.watched->write([&](auto& set) { return set.insert(symbol).second; });
    if (fresh) {
      td::SchedulerCommand cmd{td::SchedulerCommand::Kind::Watch, symbol};
      auto tx = vendor.scheduler.commands;
      (void)tx.try_send(cmd);
    }
  }
  const td::TwelvedataClient& c = vendor.client;
  // An empty guard means this load is already running for the symbol, and no second request is
  // made. Going from A to B and back to A can thus still use A's first quote request, as the check
  // at its end sees A chosen again. Profile and statistics work the same way.
  if (auto g = begin_load(st.loads_in_flight, symbol, LoadKind::Quote))
    stocks_spawn(vendor,
                 stocks_symbol_task<td::Quote>(td::fetch_quote(c, symbol), st.quote, st.loads.start(), st.choice,
                                               symbol, std::nullopt, "quote: ", std::move(g)),
                 "stocks quote");
  if (auto g = begin_load(st.loads_in_flight, symbol, LoadKind::Profile))
    stocks_spawn(vendor,
                 stocks_symbol_task<td::CompanyProfile>(td::fetch_profile(c, symbol), st.profile, st.loads.start(),
                                                        st.choice, symbol, std::nullopt, "profile: ", std::move(g)),
                 "stocks profile");
  if (auto g = begin_load(st.loads_in_flight, symbol, LoadKind::Statistics))
    stocks_spawn(
        vendor,
        stocks_symbol_task<td::StatisticsResp>(td::fetch_statistics(c, symbol), st.statistics, st.loads.start(),
                                               st.choice, symbol, std::nullopt, "statistics: ", std::move(g)),
        "stocks statistics");
  // From here on no guard is taken, so each call requests these afresh.
  stocks_spawn(vendor,
               stocks_symbol_task<td::EarningsResp>(td::fetch_earnings(c, symbol), st.earnings, st.loads.start(),
                                                    st.choice, symbol, std::nullopt, "earnings: ", std::nullopt),
               "stocks earnings");
  stocks_spawn(vendor,
               stocks_symbol_task<td::DividendsResp>(td::fetch_dividends(c, symbol), st.dividends, st.loads.start(),
                                                     st.choice, symbol, std::nullopt, "dividends: ", std::nullopt),
               "stocks dividends");
  // The calendar covers the whole market but still runs as a load of this symbol, so it is dropped
  // if another symbol is chosen before it arrives. That symbol's own call requests it again.
  const kit::CivilDate today = utc_today();
  stocks_spawn(
      vendor,
      stocks_symbol_task<std::vector<td::DividendCalendarRow>>(
          td::fetch_dividends_calendar(c, format_ymd(today), format_ymd(add_days(today, 30))), st.dividends_calendar,
          st.loads.start(), st.choice, symbol, std::nullopt, "dividends_calendar: ", std::nullopt),
      "stocks dividends calendar");
  stocks_spawn(vendor,
               stocks_symbol_task<td::SplitsResp>(td::fetch_splits(c, symbol), st.splits, st.loads.start(), st.choice,
                                                  symbol, std::nullopt, "splits: ", std::nullopt),
               "stocks splits");
  spawn_statements_for(vendor, st, symbol, quarterly);
}

// Reloads just the statements, for a change of period. Writing the new period into the choice
// makes running statement loads of the old one drop their answers, while quote and other loads
// compare just the symbol and still publish.
void spawn_statement_loads(const StocksVendor& vendor, StocksWindowState& st, const std::string& symbol) {
  st.load_generation->fetch_add(1);
  const bool quarterly = st.statements_quarterly;
  st.choice->write([&](StocksChoice& c) {
    c.symbol = symbol;
    c.quarterly = quarterly;
  });
  spawn_statements_for(vendor, st, symbol, quarterly);
}

void spawn_ipo_calendar_load(const StocksVendor& vendor, StocksWindowState& st, IpoWindow window) {
  // Both clocks are read at each call, so the range follows the date while the window stays open.
  // Its label ends up in the error text, as in "ipo_calendar (next 90 days): ".
  IpoRange range = ipo_load_range(window, utc_today(), local_today());
  stocks_spawn(vendor,
               stocks_optional_task<std::vector<td::IpoCalendarRow>>(
                   td::fetch_ipo_calendar(vendor.client, range.start, range.end), st.ipo_calendar, st.loads.start(),
                   "ipo_calendar (" + range.label + "): "),
               "stocks ipo calendar");
}

// Replaces the whole list of hits when the answer comes. Each call sends a request, so the pause
// between keystrokes is kept by the caller, stocks_search_bar.
void spawn_symbol_search(const StocksVendor& vendor, StocksWindowState& st, std::string query) {
  stocks_spawn(
      vendor,
      stocks_plain_task<std::vector<td::SymbolSearchResult>>(td::search_symbols(vendor.client, std::move(query), 30),
                                                             st.search_results, st.loads.start(), "symbol_search: "),
      "stocks symbol search");
}

void spawn_market_state_load(const StocksVendor& vendor, StocksWindowState& st) {
  stocks_spawn(vendor,
               stocks_plain_task<std::vector<td::MarketState>>(td::fetch_market_state(vendor.client), st.market_state,
                                                               st.loads.start(), "market_state: "),
               "stocks market state");
}

// Starts what the chosen catalog needs. Markets and the IPO calendar are requested just when the
// window does not hold them yet; commodities are asked for each time, with the catalog cache
// handed to the request.
void spawn_catalog_load(const StocksVendor& vendor, StocksWindowState& st, const CatalogSelection& selection) {
  switch (selection.kind) {
    case CatalogSelection::Kind::StockMarket: {
      // A failed load puts nothing into the cache, so choosing the market again tries once more.
      const bool held =
          st.market_lists->read([&](const MarketListCache& c) { return c.lists.contains(selection.market); });
      if (!held)
        stocks_spawn(vendor,
                     stocks_market_list_task(vendor.client, vendor.catalog_cache, selection.market, st.market_lists,
                                             st.loads.start()),
                     "stocks market list");
      break;
    }
    case CatalogSelection::Kind::Commodities:
      stocks_spawn(vendor,
                   stocks_optional_task<std::vector<td::CommodityRow>>(
                       td::fetch_commodity_catalog(vendor.client, vendor.catalog_cache, td::kCatalogTtl),
                       st.commodities, st.loads.start(), "commodities: "),
                   "stocks commodities");
      break;
    case CatalogSelection::Kind::IpoCalendar: {
      // A calendar already held is kept, whichever range it was loaded for. Just an empty slot
      // starts a load, and then for the next 90 days.
      const bool held = st.ipo_calendar->read([](const auto& v) { return v.has_value(); });
      if (!held) spawn_ipo_calendar_load(vendor, st, IpoWindow::Next90Days);
      break;
    }
    case CatalogSelection::Kind::None:
      break;
  }
}

}  // namespace korvane::windows
