/*
 * Loads the candle bars of chart windows through a frame-driven request cycle. Flags on each chart
 * are turned into fetch requests, each request with a feed runs as a task on the runtime, and the
 * task reports a result or a notice that a later drain applies to the chart. The chart's
 * history_loading flag ties the halves together: it is set when a main request is built, holds
 * back further requests, and must be cleared by whichever path ends the wait. Results land in one
 * of three places: the chart's own series, the symbol's shared series, or a comparison slot.
 */
#include "korvane-app/app/market_data/history.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/startup_market.h"
#include "korvane-core/feed/history_errors.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

using Clock = std::chrono::steady_clock;
const market::Timeframe kM1{market::TimeframeKind::M1};

auto history_log() { return kit::logger("korvane_app::app"); }

// Clamps at the maximum instead of wrapping, so a huge first index cannot jump back to the start
// of the series.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Request and feed are taken by value so that they live in the coroutine's frame across the
// suspension. A cancelled job sends neither a result nor a notice.
net::Task<void> history_fetch_coro(HistoryFetchRequest req, std::shared_ptr<feed::Feed> feed,
                                   kit::JobReporter<HistoryOutcome> job) {
  auto fetch = feed->fetch_candles_via(req.symbol, req.timeframe, req.limit, req.end, false);
  auto series = co_await std::move(fetch);
  if (job.cancelled()) co_return;
  // The routing flags travel back with the bars, so the intake knows where they belong without
  // consulting chart flags that may have changed since the request.
  if (series) {
    job.send(HistoryResult{std::move(req.symbol), std::move(*series), req.target, req.timeframe, req.chart_id,
                           req.older, req.shared, req.cache, req.overlay});
  } else {
    history_log()->error("Load failed for {}: {}", req.symbol, series.error());
    job.send(ChartNotice{req.chart_id, feed::history_error_text(req.symbol, series.error())});
  }
  // Reached after a failure as well, so progress completes either way.
  job.progress(1.0f);
}

net::Task<void> history_fetch_task(HistoryFetchRequest req, std::shared_ptr<feed::Feed> feed,
                                   kit::JobReporter<HistoryOutcome> job) {
  return history_fetch_coro(std::move(req), std::move(feed), std::move(job));
}

// Queues a full 1000-bar load for each comparison slot. With reset, the slots are emptied and
// marked loading through mut, which callers point at the same chart as c.
void queue_slots(const chart::ChartWindowState& c, ChartId id, std::vector<HistoryFetchRequest>& out, bool reset,
                 chart::ChartWindowState* mut) {
  for (std::size_t i = 0; i < c.data.comparison_slots.size(); ++i) {
    const auto& slot = c.data.comparison_slots[i];
    if (reset && mut) {
      mut->data.comparison_slots[i].series.reset();
      mut->data.comparison_slots[i].loading = true;
    }
    out.push_back({std::nullopt, slot.symbol, slot.slot_id, c.view.timeframe, 1000, id, false, false, false, true});
  }
}

// Relies on ascending bar times, so the front is the oldest. A missing series and an empty one
// both give nullopt.
std::optional<std::int64_t> oldest_time(const feed::SharedCandleSeries& s) {
  if (!s) return std::nullopt;
  return s->read([](const market::CandleSeries& x) -> std::optional<std::int64_t> {
    if (x.empty()) return std::nullopt;
    return x.time.front();
  });
}

// Erasing first keeps at most one entry per timeframe, and the new entry's age counts from now.
void cache_put(chart::ChartWindowState& c, market::Timeframe tf, feed::SharedCandleSeries s, Clock::time_point now) {
  std::erase_if(c.data.timeframe_cache, [&](const chart::CachedSeries& e) { return e.timeframe == tf; });
  c.data.timeframe_cache.push_back({tf, std::move(s), now});
}

// True for symbols whose feed reports market hours, where a hole between bars can be a closed
// session. With no registry or no feed the answer is false and the merge normalises the bars.
bool keeps_gaps(const App& app, const std::string& symbol) {
  if (!app.market->feed_registry) return false;
  auto feed = feed::feed_for_symbol(*app.market->feed_registry, symbol);
  return feed && feed->capabilities().market_hours;
}

// Page in front of the held bars, capped; returns the merged series and how far the held bars
// moved right.
std::pair<market::CandleSeries, std::uint64_t> merge_older(const App& app, const HistoryResult& r,
                                                           const market::CandleSeries& held,
                                                           const chart::ChartWindowState* chart) {
  market::CandleSeries merged = r.series;
  market::candle_series_append(merged, held);
  // The cap cuts from the old end, so it is the fetched page that shrinks. With 199,900 bars held,
  // a page of 500 and nothing added by normalising, 400 bars are dropped and the shift is 100.
  if (merged.size() > kMaxHistoryBars) market::candle_series_drop_front(merged, merged.size() - kMaxHistoryBars);
  const bool skip = keeps_gaps(app, r.symbol) || (chart && chart->data.close_gaps);
  if (!skip)
    market::candle_series_normalize(merged, market::timeframe_duration_ms(r.timeframe),
                                    std::numeric_limits<std::int64_t>::max());
  // Measured after the cap and the normalising, since the view must move by what really ended up
  // in the series. The comparison keeps the unsigned subtraction from wrapping when the merge is
  // no longer than before.
  const std::uint64_t shift = merged.size() > held.size() ? merged.size() - held.size() : 0;
  return {std::move(merged), shift};
}

// Moves the first visible index by the bars gained in front, so the same candles stay on screen:
// index 10 with a shift of 200 becomes 210. Indicators and drawings are marked for rebuilding
// because bar positions changed.
void after_older_page(chart::ChartWindowState& c, std::uint64_t shift, std::uint64_t total) {
  c.view.viewport.first_index = sat_add(c.view.viewport.first_index, shift);
  c.view.viewport.total = total;
  c.view.history_loading = false;
  c.data.indicator_caches_stale = true;
  c.data.drawings_dirty = true;
}

}  // namespace

// Strict parser: exactly ten characters, digits only between the two dashes, and a day that
// exists. Surrounding spaces must be trimmed by the caller.
std::optional<std::int64_t> parse_ymd_ms(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto num = [&](std::size_t at, std::size_t n) -> std::optional<int> {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  auto y = num(0, 4), m = num(5, 2), d = num(8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  // Days from the civil date (proleptic Gregorian).
  int yy = *y - (*m <= 2);
  // Years are counted from March, which puts the leap day last, and grouped in 400-year eras of
  // 146,097 days. The adjustment by 399 rounds down for negative years: January of year 0 gives yy
  // = -1 and era -1, not 0.
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(yy - era * 400);
  const unsigned mp = static_cast<unsigned>((*m + 9) % 12);
  // Day of the March-based year. March has mp = 0 and starts at day 0; April has mp = 1 and starts
  // at (153 + 2) / 5 = 31.
  const unsigned doy = (153 * mp + 2) / 5 + static_cast<unsigned>(*d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Subtracting 719,468 moves day zero from 1 March of year 0 to 1 January 1970. For 2024-03-01:
  // era 5, yoe 24, doy 0, doe 8766, so 730,485 + 8766 - 719,468 = 19,783 days.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
  // A day past the month's end does not exist.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*y % 4 == 0 && *y % 100 != 0) || *y % 400 == 0;
  // The table allows 29 days in February, so the leap test is what rejects 2023-02-29. Indexing by
  // month is in range because the month was checked above.
  if (*d > kDays[*m - 1] || (*m == 2 && *d == 29 && !leap)) return std::nullopt;
  return days * 86'400'000;
}

// Each chart gets at most one kind of main request per frame, tried in the order reload, older
// page, date range. Flags are consumed as their request is built, so calling this without sending
// the requests loses them.
std::vector<HistoryFetchRequest> build_history_requests(App& app, Clock::time_point now) {
  std::vector<HistoryFetchRequest> out;
  for (auto& [id, c] : app.charts.windows) {
    // The panel asks for history after a timeframe switch and when scrolled to the oldest bars.
    if (!(c.view.timeframe == c.data.loaded_timeframe)) {
      // The reload replaces the bars, so a pending wish for an older page of the previous
      // timeframe is dropped.
      c.reload_requested = true;
      c.view.history_request = false;
    }
    // Nothing is consumed while a load is under way; reload, older-page, date-range and comparison
    // requests stay flagged for a later frame.
    if (c.view.history_loading) continue;
    // The exchange stands first so that the panel's request is cleared even when a reload makes it
    // pointless.
    if (std::exchange(c.view.history_request, false) && !c.reload_requested) c.data.older_requested = true;
    const bool m1 = c.view.timeframe == kM1;
    if (c.reload_requested) {
      c.data.loaded_timeframe = c.view.timeframe;
      c.data.range_end_ms.reset();
      // A plain M1 reload needs no main fetch: dropping the chart's own series makes it show the
      // symbol's shared one. Only the comparison slots are loaded again.
      if (m1 && !c.force_refetch) {
        c.reload_requested = false;
        c.data.series.reset();
        c.view.history_loading = false;
        c.view.auto_scroll = true;
        queue_slots(c, id, out, true, &c);
        continue;
      }
      auto hit = std::find_if(c.data.timeframe_cache.begin(), c.data.timeframe_cache.end(),
                              [&](const chart::CachedSeries& e) { return e.timeframe == c.view.timeframe; });
      // An entry up to and including 300 seconds old is reused without a main fetch. M1 is left
      // out because its bars come from the shared series, and a forced refetch bypasses the cache.
      if (!m1 && !c.force_refetch && hit != c.data.timeframe_cache.end() &&
          now - hit->fetched_at <= kTimeframeCacheAge) {
        c.data.series = hit->series;
        c.view.viewport.total = c.data.series->read([](const market::CandleSeries& s) { return s.size(); });
        chart::scroll_to_latest(c.view.viewport);
        c.view.auto_scroll = true;
        c.data.drawings_dirty = true;
        c.view.history_loading = false;
        c.reload_requested = false;
        queue_slots(c, id, out, true, &c);
        continue;
      }
      c.view.history_loading = true;
      c.reload_requested = false;
      c.view.history_exhausted = false;
      c.data.history_retry_at.reset();
      chart::release_footprint(c);
      // An unforced load goes to the chart and its cache. A forced one drops the cached entry and
      // is not cached itself; for M1 it refills the symbol's shared series instead.
      bool shared = false, cache = !m1;
      if (c.force_refetch) {
        std::erase_if(c.data.timeframe_cache,
                      [&](const chart::CachedSeries& e) { return e.timeframe == c.view.timeframe; });
        c.data.series.reset();
        shared = m1;
        cache = false;
      }
      c.force_refetch = false;
      // Three screens of bars within 300 to 1000: 50 visible bars ask for 300, 200 ask for 600,
      // and 500 ask for 1000.
      const std::uint64_t limit = std::clamp<std::uint64_t>(3 * c.view.viewport.visible_count, 300, 1000);
      out.push_back(
          {std::nullopt, c.view.symbol, HistoryMain{}, c.view.timeframe, limit, id, false, shared, cache, false});
      queue_slots(c, id, out, true, &c);
    } else if (c.data.older_requested) {
      // During the retry wait the request is discarded rather than kept, so the panel has to ask
      // again afterwards.
      if (c.data.history_retry_at && now < *c.data.history_retry_at) {
        c.data.older_requested = false;
        continue;
      }
      c.view.history_loading = true;
      c.data.older_requested = false;
      // An M1 chart without its own series extends the shared one; otherwise the page extends the
      // chart's own series and is cached.
      const bool shared = m1 && !c.data.series;
      const std::uint64_t v = c.view.viewport.visible_count;
      // Two screens of bars within 200 to 500: 50 visible bars ask for 200, 150 ask for 300, and
      // 400 ask for 500.
      const std::uint64_t limit = v < 100 ? 200 : std::min<std::uint64_t>(2 * v, 500);
      out.push_back(
          {std::nullopt, c.view.symbol, HistoryMain{}, c.view.timeframe, limit, id, true, shared, !shared, false});
      for (const auto& slot : c.data.comparison_slots) {
        // Each slot pages back from its own oldest bar, as its history may start elsewhere than
        // the main series.
        auto oldest = oldest_time(slot.series);
        out.push_back({oldest ? std::optional<std::int64_t>(*oldest - 1) : std::nullopt, slot.symbol, slot.slot_id,
                       c.view.timeframe, limit, id, true, false, false, true});
      }
    } else if (c.data.date_range_requested) {
      c.view.history_loading = true;
      c.view.history_exhausted = false;
      c.data.date_range_requested = false;
      c.data.history_retry_at.reset();
      // Spaces typed around a date do not make it unreadable.
      auto end = parse_ymd_ms(kit::trim(c.custom_range_to));
      auto start = parse_ymd_ms(kit::trim(c.custom_range_from));
      // The start date only sets the bar count; the request itself carries just the end. The
      // guards prevent a division by zero or a negative span. One day of M1 bars gives 1440 + 1 =
      // 1441, ten days are capped at 5000, and missing or reversed dates keep 1000.
      std::uint64_t limit = 1000;
      const std::int64_t bar = market::timeframe_duration_ms(c.view.timeframe);
      const bool zero_bar = c.view.timeframe.is_custom() && c.view.timeframe.count == 0;
      if (end && start && *start < *end && bar > 0 && !zero_bar)
        limit = std::min<std::uint64_t>(static_cast<std::uint64_t>((*end - *start) / bar), 4999) + 1;
      c.data.range_end_ms = end;
      out.push_back({end, c.view.symbol, HistoryMain{}, c.view.timeframe, limit, id, false, false, false, false});
    }
    // Also runs in frames that queued a main request. A slot removed since it was listed is
    // skipped.
    for (std::uint32_t slot_id : std::exchange(c.data.pending_comparisons, {})) {
      auto slot = std::find_if(c.data.comparison_slots.begin(), c.data.comparison_slots.end(),
                               [&](const chart::ComparisonSlot& s) { return s.slot_id == slot_id; });
      if (slot != c.data.comparison_slots.end())
        out.push_back({std::nullopt, slot->symbol, slot_id, c.view.timeframe, 1000, id, false, false, false, true});
    }
  }
  // Older pages still without an end stop one millisecond before the oldest held bar, taken from
  // the chart's own series or, if it has none, from the symbol's shared one. With no bars held the
  // end stays open.
  for (auto& r : out) {
    if (!r.older || r.end) continue;
    auto chart = app.charts.windows.find(r.chart_id);
    feed::SharedCandleSeries s =
        chart != app.charts.windows.end() && chart->second.data.series ? chart->second.data.series : nullptr;
    if (!s) s = app.market->series_of(r.symbol);
    if (auto oldest = oldest_time(s)) r.end = *oldest - 1;
  }
  return out;
}

// Runs the building step and hands each request to a task. The reporter from history_jobs carries
// the outcome back to drain_history_jobs.
void schedule_history_fetches(App& app, Clock::time_point now) {
  for (auto& r : build_history_requests(app, now)) {
    auto feed = app.market->feed_registry ? feed::feed_for_symbol(*app.market->feed_registry, r.symbol) : nullptr;
    if (!feed) {
      history_log()->warn("no feed registered for {}; skipping historical load", r.symbol);
      // Nothing will answer: let the chart ask again once it can be served.
      if (!r.overlay)
        if (auto c = app.charts.windows.find(r.chart_id); c != app.charts.windows.end())
          c->second.view.history_loading = false;
      continue;
    }
    if (!app.runtime) continue;
    app.runtime->spawn(history_fetch_task(std::move(r), std::move(feed), app.channels.history_jobs.start()),
                       "history fetch");
  }
}

// Keeps M1 charts in step with a load they did not start themselves. Their waiting state is
// borrowed from the symbol's load and must be given back when that load ends.
void follow_shared_history_loads(App& app, Clock::time_point now) {
  for (auto& [id, c] : app.charts.windows) {
    const bool shows_shared = !c.data.series && c.view.timeframe == kM1;
    const live_market::SymbolEntry* entry = shows_shared ? app.market->find_symbol(c.view.symbol) : nullptr;
    const live_market::SeriesLoad load =
        entry && entry->history_load ? entry->history_load->get() : live_market::SeriesLoad{};
    if (load.phase == live_market::SeriesLoad::Phase::Loading) {
      // The awaiting mark is set only if the chart was not already waiting, so the end of the
      // shared load cannot end a wait for the chart's own fetch.
      if (!c.view.history_loading) c.view.history_loading = c.data.awaiting_shared_history = true;
      continue;
    }
    // Also taken when the chart no longer shows the shared series, which ends the borrowed wait. A
    // failure becomes a notice and so starts the retry wait.
    if (std::exchange(c.data.awaiting_shared_history, false)) {
      c.view.history_loading = false;
      if (load.phase == live_market::SeriesLoad::Phase::Failed)
        apply_chart_notice(app, ChartNotice{id, load.error}, now);
      continue;
    }
    if (load.phase != live_market::SeriesLoad::Phase::Failed || c.view.history_loading || c.reload_requested) continue;
    if (c.data.history_retry_at && now < *c.data.history_retry_at) continue;
    if (!entry->series->read([](const market::CandleSeries& s) { return s.empty(); })) continue;
    // Both flags are needed: a plain M1 reload sends no main request, while a forced one fetches
    // and fills the shared series.
    c.reload_requested = true;
    c.force_refetch = true;
  }
}

// Ends the chart's wait and holds off older pages for 30 seconds. Reloads and date ranges do not
// check that wait. A notice for a closed chart is dropped.
void apply_chart_notice(App& app, ChartNotice n, Clock::time_point now) {
  auto it = app.charts.windows.find(n.chart_id);
  if (it == app.charts.windows.end()) return;
  // The panel shows the notice as the chart's error banner.
  it->second.view.error_message = n.text;
  it->second.data.history_notice = std::move(n.text);
  it->second.view.history_loading = false;
  it->second.data.history_retry_at = now + kHistoryRetryWait;
}

void drain_history_jobs(App& app, Clock::time_point now) {
  std::vector<HistoryOutcome> outcomes = app.channels.history_jobs.take();
  // Notices first, as a failure of this frame holds off the requests its results may prompt.
  for (HistoryOutcome& o : outcomes)
    if (auto* n = std::get_if<ChartNotice>(&o)) apply_chart_notice(app, std::move(*n), now);
  for (HistoryOutcome& o : outcomes)
    if (auto* r = std::get_if<HistoryResult>(&o)) apply_history_result(app, std::move(*r), now);
}

// The chart may have been closed while the fetch ran. A shared result is still applied then, since
// it belongs to the symbol; the others have no place left to go and are dropped.
void apply_history_result(App& app, HistoryResult r, Clock::time_point now) {
  auto chart_it = app.charts.windows.find(r.chart_id);
  chart::ChartWindowState* chart = chart_it == app.charts.windows.end() ? nullptr : &chart_it->second;
  if (chart) live_market::clear_history_notice(*chart);

  if (r.overlay) {
    if (!chart) return;
    // The target names the slot by id; a target without one falls back to matching the symbol.
    const std::uint32_t* want = std::get_if<std::uint32_t>(&r.target);
    auto slot =
        std::find_if(chart->data.comparison_slots.begin(), chart->data.comparison_slots.end(),
                     [&](const chart::ComparisonSlot& s) { return want ? s.slot_id == *want : s.symbol == r.symbol; });
    // A slot that now shows another symbol does not take these bars.
    if (slot == chart->data.comparison_slots.end() || slot->symbol != r.symbol) return;
    if (r.older) {
      if (!slot->series) return;
      market::CandleSeries merged = std::move(r.series);
      // The page is joined in front of the held bars under the series' write access, with the same
      // cap as the main series. Gaps are not filled here and the viewport is left alone, because
      // its indices follow the main series.
      slot->series->write([&](market::CandleSeries& held) {
        market::candle_series_append(merged, held);
        if (merged.size() > kMaxHistoryBars) market::candle_series_drop_front(merged, merged.size() - kMaxHistoryBars);
        held = std::move(merged);
      });
    } else {
      slot->series = feed::make_locked<market::CandleSeries>(std::move(r.series));
      slot->loading = false;
    }
    return;
  }

  // A main-series answer belongs to the chart only while it still shows that symbol and
  // timeframe; otherwise it is stale and only ends the chart's wait.
  if (chart && (chart->view.symbol != r.symbol || !(chart->view.timeframe == r.timeframe))) {
    chart->view.history_loading = false;
    return;
  }

  if (r.shared) {
    live_market::SymbolEntry* entry = app.market->find_symbol(r.symbol);
    // A collected symbol is not brought back by a late answer: its series, ring and stream
    // would be out of step.
    if (!entry || !entry->series) {
      if (chart) chart->view.history_loading = false;
      return;
    }
    auto& shared = entry->series;
    if (!r.older) {
      // Live aggregation continues from the last fetched candle: it becomes the open M1 bar, and
      // both trade bounds start at its time. The emptiness check protects size() - 1, and the
      // candle must be read before the series is moved away below.
      if (!r.series.empty() && r.timeframe == kM1)
        if (auto& agg = entry->aggregator) {
          if (const auto m1 = market::timeframe_index_in(agg->timeframes, kM1)) {
            const std::size_t i = *m1;
            const market::Candle last = market::candle_series_get(r.series, r.series.size() - 1);
            agg->open_bars[i] = last;
            agg->trade_bounds[i] = std::make_pair(last.time, last.time);
          }
        }
      const std::uint64_t n = r.series.size();
      live_market::replace_live_series(shared, std::move(r.series));
      if (chart) {
        // Without its own series the chart shows the shared one just replaced.
        chart->data.series.reset();
        chart->view.viewport.total = n;
        chart::scroll_to_latest(chart->view.viewport);
        chart->view.auto_scroll = true;
        chart->view.history_loading = false;
        chart->data.drawings_dirty = true;
        if (chart_types::is_chart_type(chart->view.chart_type, chart_types::ChartType::Footprint))
          chart::release_footprint(*chart);
      }
      return;
    }
    // An empty older page means there is nothing further back. The exhausted mark stays until a
    // reload that fetches or a date range clears it.
    if (r.series.empty()) {
      if (chart) {
        chart->view.history_loading = false;
        chart->view.history_exhausted = true;
      }
      return;
    }
    const market::CandleSeries held = shared->get();
    auto [merged, shift] = merge_older(app, r, held, chart);
    const std::uint64_t total = merged.size();
    live_market::replace_live_series(shared, std::move(merged));
    if (chart) {
      // The merged bars now live in the shared series, so the chart keeps none of its own.
      chart->data.series.reset();
      after_older_page(*chart, shift, total);
    }
    return;
  }

  if (!chart) return;
  chart::ChartWindowState& c = *chart;
  if (r.older) {
    if (r.series.empty()) {
      c.view.history_loading = false;
      c.view.history_exhausted = true;
      return;
    }
    // With nothing held, the page alone becomes the series and the shift equals its final length.
    const market::CandleSeries held = c.data.series ? c.data.series->get() : market::CandleSeries{};
    auto [merged, shift] = merge_older(app, r, held, &c);
    const std::uint64_t total = merged.size();
    c.data.series = feed::make_locked<market::CandleSeries>(std::move(merged));
    // Caching the merged series lets a return to this timeframe find the older bars too, and
    // restarts the entry's 300 seconds.
    if (r.cache) cache_put(c, r.timeframe, c.data.series, now);
    after_older_page(c, shift, total);
    return;
  }
  c.data.drawings_dirty = true;
  // Full loads and date ranges replace the series outright. The count is taken before the bars are
  // moved out.
  const std::uint64_t n = r.series.size();
  c.data.series = feed::make_locked<market::CandleSeries>(std::move(r.series));
  // Date-range results arrive with cache off, so a later switch back to this timeframe does not
  // pick up the limited range.
  if (r.cache) cache_put(c, r.timeframe, c.data.series, now);
  c.view.viewport.total = n;
  chart::scroll_to_latest(c.view.viewport);
  c.view.auto_scroll = true;
  c.view.history_loading = false;
  if (chart_types::is_chart_type(c.view.chart_type, chart_types::ChartType::Footprint)) chart::release_footprint(c);
}

}  // namespace korvane::app
