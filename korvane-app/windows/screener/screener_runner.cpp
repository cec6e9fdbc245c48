/*
 * Runs one scan as a coroutine that fills the shared results in stages of rising cost. Quotes for
 * the whole universe come first; daily bars and then P/E ratios follow only if a condition uses
 * them, and only for a capped number of tickers that pass row_passes. Fetching goes through the
 * functions in ScreenerSources, which are bound either to a relay or directly to the data client.
 * Shared data is touched only in short callbacks between awaits, so no lock is held during a
 * request. A failed quote batch ends the scan, while a failure for a single ticker in the later
 * stages is logged and skipped.
 */
#include "korvane-app/windows/screener/screener_runner.h"

#include <algorithm>
#include <cmath>

#include <spdlog/logger.h>

#include "korvane-core/feed/relay/broker_client.h"
#include "korvane-core/feed/relay/broker_rest.h"
#include "korvane-core/feed/twelvedata/price_requests.h"
#include "korvane-core/feed/twelvedata/quote.h"
#include "korvane-core/feed/twelvedata/reference_requests.h"
#include "korvane-core/feed/twelvedata/statistics.h"
#include "korvane-core/indicators/momentum.h"
#include "korvane-core/indicators/moving_averages.h"
#include "korvane-core/indicators/volume.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/market/candle_series.h"

namespace korvane::windows {

namespace {

// Symbols per quote request: 250 symbols would go out as 120, 120 and 10.
constexpr std::size_t kScreenerQuoteBatch = 120;
constexpr std::size_t kScreenerDailyCap = 100;
// At 25 credits for each ticker this limits the P/E stage to 30 * 25 = 750 credits per run.
constexpr std::size_t kScreenerPeCap = 30;
// One day. An older cache entry is fetched again.
constexpr auto kScreenerPeFresh = std::chrono::seconds(86400);

// The metrics derived from daily bars; if no condition uses one of them, that stage is skipped.
constexpr MetricSet kScreenerDailyMetrics =
    metric_bit(Metric::RelativeVolume) | metric_bit(Metric::Rsi14) | metric_bit(Metric::DistanceFromMa50);

auto screener_log() { return kit::logger("korvane::screener"); }

ScreenerQuote screener_quote_of(const twelvedata::Quote& q) {
  return {q.open, q.close, q.volume, q.previous_close, q.percent_change};
}

void screener_merge_quote(ScreenerRow& row, const ScreenerQuote& q) {
  row[Metric::Price] = q.close;
  row[Metric::Volume] = q.volume;
  row[Metric::PercentChange] = q.percent_change;
  // Needs a positive previous close to divide by. An open of 103 after a close of 100 gives a gap
  // of 3 percent.
  if (q.open && q.previous_close && *q.previous_close > 0)
    row[Metric::GapPercent] = (*q.open / *q.previous_close - 1.0) * 100.0;
}

// The current row of a ticker (an empty one when the map has none), read under the lock.
ScreenerRow screener_row_of(const ScreenerShared& shared, std::string_view ticker) {
  return shared.results->read([&](const ScreenerResults& r) {
    auto it = r.find(std::string(ticker));
    return it == r.end() ? ScreenerRow{} : it->second;
  });
}

// Creates the row if the ticker has none. f runs inside the write callback, so it should stay
// short and must not access the results again.
template <class F>
void screener_update_row(const ScreenerShared& shared, std::string_view ticker, F&& f) {
  shared.results->write([&](ScreenerResults& r) { f(r[std::string(ticker)]); });
}

std::string screener_relay_error(const std::string& e) { return e; }

}  // namespace

// Gives all three metrics or none. Bars must run from oldest to newest, because the values are
// read off the end of each line.
std::optional<ScreenerDailyMetrics> screener_metrics(std::span<const ScreenerDailyBar> bars) {
  if (bars.empty()) return std::nullopt;
  market::CandleSeries series = market::candle_series_with_capacity(bars.size());
  std::int64_t t = 0;
  for (const ScreenerDailyBar& b : bars) {
    // One bar without a close rejects the whole series. Other missing prices fall back to the
    // close and a missing volume to 0; the time is just a running index.
    if (!b.close) return std::nullopt;
    const double c = *b.close;
    market::candle_series_push(series, {t++, static_cast<float>(b.open.value_or(c)),
                                        static_cast<float>(b.high.value_or(c)), static_cast<float>(b.low.value_or(c)),
                                        static_cast<float>(c), static_cast<float>(b.volume.value_or(0.0))});
  }
  // The 50-bar average needs at least this many bars.
  if (series.size() < 50) return std::nullopt;
  const indicators::Line rsi = indicators::compute_rsi(series, 14);
  const indicators::Line sma = indicators::compute_sma(series, 50);
  const indicators::Line rvol = indicators::compute_rvol(series, 20);
  if (rsi.empty() || sma.empty() || rvol.empty()) return std::nullopt;
  const float last_rsi = rsi.back(), last_sma = sma.back();
  // The average is the divisor below, so it must be finite and above zero.
  if (!std::isfinite(last_rsi) || !std::isfinite(last_sma) || !(last_sma > 0)) return std::nullopt;
  ScreenerDailyMetrics m;
  m.rsi14 = last_rsi;
  // A last close of 110 over an average of 100 gives about 10 percent.
  m.dist_ma50 = (static_cast<double>(series.close.back() / last_sma) - 1.0) * 100.0;
  m.rel_vol = rvol.back();
  return m;
}

// The parameters are taken by value so they live in the coroutine's frame. The references and
// spans below point into them and stay valid across each co_await.
net::Task<void> screener_runner(ScreenerScanInput input, ScreenerSources sources,
                                kit::JobReporter<ScreenerScanEnd> job) {
  const ScreenerShared& shared = input.shared;
  const std::span<const UniverseEntry> entries = universe_entries(input.universe);
  const std::span<const ScreenerCondition> conditions = input.conditions;
  std::uint64_t done = 0;
  auto count_done = [&] { job.count(++done, entries.size()); };
  job.count(0, entries.size());
  std::vector<std::string> symbols;
  for (const UniverseEntry& e : entries) symbols.emplace_back(e.ticker);
  // Quotes cost one credit per symbol, counted up front for the whole universe.
  std::uint64_t credits = symbols.size();

  // Quotes, batch by batch; the first failed batch ends the run with nothing merged.
  ScreenerQuotes quotes;
  for (std::size_t at = 0; at < symbols.size(); at += kScreenerQuoteBatch) {
    std::vector<std::string> batch(
        symbols.begin() + static_cast<std::ptrdiff_t>(at),
        symbols.begin() + static_cast<std::ptrdiff_t>(std::min(symbols.size(), at + kScreenerQuoteBatch)));
    auto got = co_await sources.quote_batch(std::move(batch));
    // Checked right after the wait, so a cancelled scan neither merges the answer nor reports an
    // error.
    if (job.cancelled()) co_return;
    if (!got) {
      job.fail("quote_batch: " + got.error());
      co_return;
    }
    for (auto& [symbol, q] : *got) quotes.insert_or_assign(symbol, q);
  }

  // All quotes go in with one write, so a reader never sees half a universe updated. A ticker
  // without a quote still gets its row, market cap and sector.
  shared.results->write([&](ScreenerResults& results) {
    for (const UniverseEntry& e : entries) {
      ScreenerRow& row = results[std::string(e.ticker)];
      if (auto it = quotes.find(std::string(e.ticker)); it != quotes.end()) screener_merge_quote(row, it->second);
      row[Metric::MarketCap] = e.market_cap_b;
      row.sector = e.sector;
    }
  });

  if (conditions_use(conditions, kScreenerDailyMetrics)) {
    std::vector<std::string> candidates;
    for (const UniverseEntry& e : entries) {
      // Candidates are taken in universe order, so when more than the cap pass, the later ones get
      // no daily bars in this run.
      if (candidates.size() >= kScreenerDailyCap) break;
      if (row_passes(screener_row_of(shared, e.ticker), conditions, kScreenerDailyMetrics))
        candidates.emplace_back(e.ticker);
    }
    for (const std::string& ticker : candidates) {
      // Cancelling takes effect between tickers; rows already updated keep their new values.
      if (job.cancelled()) co_return;
      // Counted before the request, so failed ones are part of the total too.
      credits += 1;
      auto bars = co_await sources.daily_bars(ticker);
      if (bars) {
        // Without usable metrics the row keeps the values it had.
        if (auto m = screener_metrics(*bars))
          screener_update_row(shared, ticker, [&](ScreenerRow& row) {
            row[Metric::Rsi14] = m->rsi14;
            row[Metric::DistanceFromMa50] = m->dist_ma50;
            row[Metric::RelativeVolume] = m->rel_vol;
          });
      } else {
        screener_log()->warn("time_series for {} failed: {}", ticker, bars.error());
      }
      count_done();
    }
  }

  if (conditions_use(conditions, metric_bit(Metric::PERatio))) {
    const auto now = input.now();
    auto fresh = [&](const PeCacheEntry& e) {
      // An entry 86399.9 seconds old is cut to 86399 and still fresh; at 86400 it is stale.
      return std::chrono::duration_cast<std::chrono::seconds>(now - e.fetched_at) < kScreenerPeFresh;
    };
    // Cached P/E first: the cache lock before the results lock, never the other way round.
    shared.pe_cache->read([&](const PeCache& cache) {
      shared.results->write([&](ScreenerResults& results) {
        for (const UniverseEntry& e : entries)
          if (auto it = cache.find(std::string(e.ticker)); it != cache.end() && it->second.pe && fresh(it->second))
            results[std::string(e.ticker)][Metric::PERatio] = *it->second.pe;
      });
    });
    std::vector<std::string> candidates;
    for (const UniverseEntry& e : entries) {
      if (candidates.size() >= kScreenerPeCap) break;
      // An entry without a P/E also counts as cached. A ticker known to have none is thus not
      // asked for again, at 25 credits, until the entry goes stale.
      const bool cached = shared.pe_cache->read([&](const PeCache& cache) {
        auto it = cache.find(std::string(e.ticker));
        return it != cache.end() && fresh(it->second);
      });
      if (!cached && row_passes(screener_row_of(shared, e.ticker), conditions, metric_bit(Metric::PERatio)))
        candidates.emplace_back(e.ticker);
    }
    for (const std::string& ticker : candidates) {
      if (job.cancelled()) co_return;
      credits += 25;
      auto pe = co_await sources.trailing_pe(ticker);
      std::optional<double> usable;
      // The request must have succeeded, a value must be present, and it must be finite and
      // positive. A zero or negative ratio is treated as no P/E.
      if (pe && *pe && std::isfinite(**pe) && **pe > 0) usable = **pe;
      if (!pe) screener_log()->warn("statistics for {} failed: {}", ticker, pe.error());
      const auto fetched_at = input.now();
      // Stored even when nothing usable came back, which is what the cached test above relies on.
      // The two locks are taken one after the other here, not nested.
      shared.pe_cache->write([&](PeCache& cache) { cache.insert_or_assign(ticker, PeCacheEntry{usable, fetched_at}); });
      if (usable) screener_update_row(shared, ticker, [&](ScreenerRow& row) { row[Metric::PERatio] = *usable; });
      count_done();
    }
  }

  // Reached only by a scan that was neither cancelled nor failed. With 50 symbols, 10 daily
  // requests and 4 P/E requests it reports 50 + 10 + 100 = 160 credits; the sum is capped to fit
  // 32 bits.
  job.send(ScreenerScanEnd{input.now(), static_cast<std::uint32_t>(std::min<std::uint64_t>(credits, UINT32_MAX))});
}

std::expected<ScreenerQuotes, std::string> screener_quotes_from_relay(const kit::JsonValue& answer) {
  ScreenerQuotes out;
  if (answer.is_object()) {
    const auto keys = answer.keys();
    const auto values = answer.items();
    // Keys and values are walked in step. An entry that does not decode is left out, so one bad
    // symbol does not fail the batch.
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (auto q = twelvedata::decode_quote_buffered(values[i])) out.insert_or_assign(keys[i], screener_quote_of(*q));
    return out;
  }
  auto q = twelvedata::decode_quote_buffered(answer);
  if (!q) return std::unexpected("broker: unexpected response shape: " + q.error().to_string());
  out.insert_or_assign(q->symbol, screener_quote_of(*q));
  return out;
}

// The lambdas capture client and relay by value, so they do not depend on the arguments of this
// call. Captures live in the lambda and not in the coroutine's frame, so the returned object must
// outlive its running tasks; screener_runner ensures this by holding it by value.
ScreenerSources vendor_screener_sources(const twelvedata::TwelvedataClient& client,
                                        std::shared_ptr<relay::BrokerClientState> relay_client) {
  ScreenerSources s;
  // A null relay selects direct requests for quotes and statistics. Daily bars use the client in
  // both cases.
  if (relay_client) {
    s.quote_batch =
        [relay_client](std::vector<std::string> batch) -> net::Task<std::expected<ScreenerQuotes, std::string>> {
      auto answer = co_await relay::broker_quote_batch(relay_client, std::move(batch));
      if (!answer) co_return std::unexpected(screener_relay_error(answer.error()));
      co_return screener_quotes_from_relay(*answer);
    };
    s.trailing_pe = [relay_client](std::string ticker) -> net::Task<std::expected<std::optional<double>, std::string>> {
      auto answer = co_await relay::broker_statistics(relay_client, std::move(ticker));
      if (!answer) co_return std::unexpected(answer.error());
      auto resp = twelvedata::read_statistics_resp(*answer);
      if (!resp) co_return std::unexpected("broker statistics decode: " + resp.error().to_string());
      // A missing statistics block is a successful answer without a value, so the runner does not
      // log it as a failure.
      if (!resp->statistics || !resp->statistics->valuations_metrics) co_return std::optional<double>{};
      co_return resp->statistics->valuations_metrics->trailing_pe;
    };
  } else {
    s.quote_batch = [client](std::vector<std::string> batch) -> net::Task<std::expected<ScreenerQuotes, std::string>> {
      auto got = co_await twelvedata::fetch_quote_batch(client, std::move(batch));
      if (!got) co_return std::unexpected(got.error().to_string());
      ScreenerQuotes out;
      for (const auto& [symbol, q] : *got) out.insert_or_assign(symbol, screener_quote_of(q));
      co_return out;
    };
    s.trailing_pe = [client](std::string ticker) -> net::Task<std::expected<std::optional<double>, std::string>> {
      auto resp = co_await twelvedata::fetch_statistics(client, std::move(ticker));
      if (!resp) co_return std::unexpected(resp.error().to_string());
      // Same rule as on the relay path: no valuation data means no P/E, not an error.
      if (!resp->statistics || !resp->statistics->valuations_metrics) co_return std::optional<double>{};
      co_return resp->statistics->valuations_metrics->trailing_pe;
    };
  }
  s.daily_bars = [client](std::string ticker) -> net::Task<std::expected<std::vector<ScreenerDailyBar>, std::string>> {
    auto ts =
        co_await twelvedata::time_series_request(client, std::move(ticker), twelvedata::Interval::Day1, 100, false);
    if (!ts) co_return std::unexpected(ts.error().to_string());
    std::vector<ScreenerDailyBar> bars;
    bars.reserve(ts->values.size());
    // Bars keep the order they arrived in; screener_metrics takes the last one as the latest.
    for (const twelvedata::TimeSeriesBar& b : ts->values) bars.push_back({b.open, b.high, b.low, b.close, b.volume});
    co_return bars;
  };
  return s;
}

}  // namespace korvane::windows
