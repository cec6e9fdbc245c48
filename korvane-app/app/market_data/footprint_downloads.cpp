/*
 * Fills footprint charts with bars built from downloaded trades, in a first load and then in older
 * pages on request. schedule_footprint_history picks the charts under the frame, marks them as
 * loading and spawns tasks that work on a copied Job. A first load runs a quick seed page next to
 * a group of chunk workers, and an older page is a single task. The tasks report through one
 * channel, which the same function drains at its end, and apply_footprint_message merges the bars
 * and updates the cursor, the oldest time covered so far. Loading ends only with a final message,
 * so each path through a started download has to send one.
 */
#include "korvane-app/app/market_data/footprint_downloads.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

#include <spdlog/logger.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/feed/binance_trades.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

using market::TimeframeKind;
// An upper limit for each download: 30 chunks get 12 workers that take turns, 5 chunks get 5.
constexpr std::size_t kChunkTasksAtOnce = 12;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

auto footprint_log() { return kit::logger("korvane_app::app"); }

// The limits are tested before the addition, because signed overflow is undefined and could not be
// detected afterwards.
std::int64_t sadd(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > kMax - b) return kMax;
  if (b < 0 && a < kMin - b) return kMin;
  return a + b;
}
// The lowest value has no positive counterpart, so it cannot be negated and passed to sadd. For a
// negative a the plain subtraction fits: -1 minus the lowest value is exactly the highest.
std::int64_t ssub(std::int64_t a, std::int64_t b) { return b == kMin ? (a >= 0 ? kMax : a - b) : sadd(a, -b); }
// Saturates at the upper end only, which is enough for bar counts and durations that are not
// negative.
std::int64_t smul(std::int64_t a, std::int64_t b) {
  if (a == 0 || b == 0) return 0;
  if (a > kMax / b) return kMax;
  return a * b;
}

// Holds copies of what a download needs, so a task never reads the App or the chart. The progress
// object alone is shared with the chart.
struct Job {
  std::string symbol;
  market::Timeframe timeframe;
  std::int64_t start = 0, end = 0;
  ChartId chart_id = 0;
  float tick = 1;
  std::shared_ptr<chart::FootprintProgress> progress;
};

void send(net::Sender<FootprintHistoryMessage>& tx, FootprintHistoryMessage m) { tx.try_send(m); }

// Fetches a single page of up to 1000 trades at the end of the range, so the newest bars can
// appear before the chunks are in. Its message does not end the loading state; that is left to the
// chunk workers.
net::Task<void> seed_coro(Job job, net::Sender<FootprintHistoryMessage> tx) {
  auto page_op = feed::binance_agg_trades_page(job.symbol, 1000, job.end);
  auto page = co_await std::move(page_op);
  FootprintHistoryMessage m;
  m.chart_id = job.chart_id;
  m.kind = FootprintHistoryMessage::seed;
  if (page) {
    m.bars = chart_types::build_footprint(*page, job.timeframe, job.tick);
    // The cursor time is the start of the bar that holds the first trade. With no trades it is the
    // end of the range, so the seed claims no coverage it does not have.
    m.oldest = page->empty() ? job.end : market::timeframe_bar_start(job.timeframe, page->front().time);
  } else {
    footprint_log()->warn("Footprint seed fetch failed: {}", page.error());
    m.error = page.error();
    m.oldest = job.end;
  }
  send(tx, std::move(m));
}

// The chunks of one download, shared by its workers: each takes the next chunk, sends its
// bars as soon as they are in, and the last worker to finish sends the final message.
struct ChunkRun {
  // The job, the chunk list and the sender are set before the first worker is spawned; the workers
  // leave the job and the list unchanged, so these are read without the lock.
  Job job;
  std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
  net::Sender<FootprintHistoryMessage> tx;
  std::mutex mu;
  // Guarded by the mutex: the index of the next free chunk, the chunks that succeeded and failed,
  // and the workers still running.
  std::size_t next = 0, ok = 0, failed = 0, workers = 0;
};

net::Task<void> chunk_worker(std::shared_ptr<ChunkRun> run) {
  for (;;) {
    std::pair<std::int64_t, std::int64_t> chunk;
    {
      // The lock covers only the claim of a chunk and is released before the download is awaited,
      // so the other workers can claim theirs meanwhile.
      std::lock_guard lk(run->mu);
      if (run->next >= run->chunks.size()) break;
      chunk = run->chunks[run->next++];
    }
    // Empty means that the chunk failed. A chunk without trades still holds an empty list and
    // counts as a success.
    std::optional<std::vector<market::Trade>> trades;
    // An exception counts as a failed chunk. If it left the loop, the worker count would never
    // reach zero, no final message would be sent and the chart would stay in its loading state.
    try {
      auto op = feed::binance_agg_trades_windowed(run->job.symbol, chunk.first, chunk.second, nullptr);
      auto r = co_await std::move(op);
      if (r)
        trades = std::move(*r);
      else
        footprint_log()->warn("Footprint history chunk failed: {}", r.error());
    } catch (...) {
      footprint_log()->warn("Footprint history chunk task panicked: {}",
                            net::describe_exception(std::current_exception()));
    }
    {
      std::lock_guard lk(run->mu);
      ++(trades ? run->ok : run->failed);
    }
    if (trades) {
      FootprintHistoryMessage m;
      m.bars = chart_types::build_footprint(*trades, run->job.timeframe, run->job.tick);
      m.oldest = chunk.first;
      m.chart_id = run->job.chart_id;
      m.kind = FootprintHistoryMessage::chunk;
      send(run->tx, std::move(m));
    }
    // Failed chunks count as done too, so the progress reaches its total in any case.
    if (run->job.progress) ++run->job.progress->done;
  }
  bool last = false;
  FootprintHistoryMessage done;
  {
    std::lock_guard lk(run->mu);
    // Counting down and comparing under one lock lets exactly one worker see zero, and that one
    // sends the final message.
    last = --run->workers == 0;
    // An error is reported only if no chunk succeeded. With 3 of 10 failed the log has the
    // warnings and the chart shows the rest.
    if (last && run->ok == 0 && run->failed > 0)
      done.error = fmt::format("all {} footprint history chunks failed (likely rate-limited)", run->failed);
  }
  if (!last) co_return;
  done.oldest = run->job.start;
  done.chart_id = run->job.chart_id;
  done.kind = FootprintHistoryMessage::chunks_finished;
  send(run->tx, std::move(done));
}

void start_chunk_loader(net::Runtime& rt, Job job, net::Sender<FootprintHistoryMessage> tx) {
  auto run = std::make_shared<ChunkRun>();
  run->chunks = market::footprint_history_chunks(job.start, job.end, job.timeframe);
  // Set up before any worker can count, and before the job is moved into the run.
  if (job.progress) {
    job.progress->total = static_cast<std::uint32_t>(run->chunks.size());
    job.progress->done = 0;
    job.progress->retries = 0;
  }
  run->job = std::move(job);
  run->tx = std::move(tx);
  // Without chunks there is no worker to send the final message, so it is sent from here.
  if (run->chunks.empty()) {
    FootprintHistoryMessage m;
    m.oldest = run->job.start;
    m.chart_id = run->job.chart_id;
    m.kind = FootprintHistoryMessage::chunks_finished;
    send(run->tx, std::move(m));
    return;
  }
  // The full count is stored before the first spawn; counting up in the loop would let a quick
  // worker reach zero early and finish the download too soon. The loop keeps its own copy because
  // running workers already lower the shared one.
  run->workers = std::min(kChunkTasksAtOnce, run->chunks.size());
  for (std::size_t i = 0, n = run->workers; i < n; ++i) rt.spawn(chunk_worker(run), "footprint chunk");
}

// Loads the whole window in one request and sends one message, which is bars and final notice at
// once. On failure the error is set and the bars stay empty, which the receiver tells apart from
// an empty page.
net::Task<void> older_coro(Job job, net::Sender<FootprintHistoryMessage> tx) {
  auto op = feed::binance_agg_trades_windowed(job.symbol, job.start, job.end, job.progress);
  auto r = co_await std::move(op);
  FootprintHistoryMessage m;
  m.oldest = job.start;
  m.chart_id = job.chart_id;
  m.kind = FootprintHistoryMessage::older_page;
  if (r) {
    m.bars = chart_types::build_footprint(*r, job.timeframe, job.tick);
  } else {
    footprint_log()->error("Footprint older fetch failed: {}", r.error());
    m.error = r.error();
  }
  send(tx, std::move(m));
}

// Nothing means that there is no series; an existing but empty series gives 0, for which
// tick_size_for_price falls back to 1.
std::optional<float> last_close(const feed::SharedCandleSeries& s) {
  if (!s) return std::nullopt;
  return s->read([](const market::CandleSeries& x) { return x.empty() ? 0.0f : x.close.back(); });
}

}  // namespace

// Returns start and end of the first download in milliseconds. Example with one-minute bars: the
// view starts at bar 600 of 1000 and shows 120, so bars 588 to 731 are taken. They span 144
// minutes, 24 more bars make 168, and the range starts 168 minutes before the end of bar 731.
std::pair<std::int64_t, std::int64_t> footprint_initial_range(const chart::ChartWindowState& c,
                                                              const feed::SharedCandleSeries& bars, std::int64_t now) {
  std::pair<std::int64_t, std::int64_t> job;
  const std::int64_t chunk = footprint_chunk_ms(c.view.timeframe), look = footprint_lookback_ms(c.view.timeframe);
  const std::int64_t d = market::timeframe_duration_ms(c.view.timeframe);
  const std::int64_t step = std::max<std::int64_t>(d, 1);
  std::optional<std::pair<std::int64_t, std::int64_t>> span;
  if (bars)
    span = bars->read([&](const market::CandleSeries& s) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
      if (s.empty()) return std::nullopt;
      const auto& v = c.view.viewport;
      const std::uint64_t fv = v.first_index + v.visible_count;
      // A fractional offset means that one more bar is partly visible at the right edge, so it is
      // counted in.
      const std::uint64_t right = std::min<std::uint64_t>(v.total, v.frac_offset > 2.220446049250313e-16 ? fv + 1 : fv);
      std::uint64_t lo = v.first_index > 12 ? v.first_index - 12 : 0;
      const std::uint64_t hi = std::min<std::uint64_t>(s.size(), std::max<std::uint64_t>(right + 12, lo + 1));
      // Keeps the range at one bar or more when the view lies beyond the data: with 50 bars and a
      // view from bar 100, hi is 50 and lo drops from 88 to 49, the last bar.
      lo = std::min(lo, hi - 1);
      return std::make_pair(s.time[lo], s.time[hi - 1]);
    });
  if (span) {
    const std::int64_t end = std::min(now, sadd(span->second, step));
    const std::int64_t width = std::max(ssub(end, span->first), step);
    const std::int64_t window = std::min(look, std::max(chunk, sadd(width, smul(24, step))));
    job.second = end;
    // The window may have been cut to the lookback limit, so the first visible bar is included in
    // the minimum and stays covered.
    job.first = std::min({ssub(end, window), ssub(end, step), span->first});
  } else {
    // Without bars the range ends now and spans the visible count, at least 24 bars, held between
    // the chunk and lookback lengths. Five-minute bars with 20 visible give 24 * 5 = 120 minutes,
    // which the chunk length raises to 180.
    const std::int64_t window =
        d == 0 ? chunk
               : std::min(look,
                          std::max(chunk, smul(d, std::max<std::int64_t>(
                                                      static_cast<std::int64_t>(c.view.viewport.visible_count), 24))));
    job.second = now;
    job.first = ssub(now, window);
  }
  // The range is never empty: the end lies at least one millisecond after the start.
  job.second = std::max(job.second, sadd(job.first, 1));
  return job;
}

// The price step grows with the price: 65000 gives 5, 2500 gives 0.1 and 0.5 gives 0.0005. The
// negated comparison also catches NaN, which gets 1 like zero, negative and infinite prices.
float tick_size_for_price(float p) {
  if (!(p > 0) || std::isinf(p)) return 1;
  if (p >= 50000) return 5;
  if (p >= 10000) return 2;
  if (p >= 3000) return 0.5f;
  if (p >= 1000) return 0.1f;
  if (p >= 300) return 0.05f;
  if (p >= 100) return 0.02f;
  if (p >= 30) return 0.01f;
  if (p >= 10) return 0.005f;
  if (p >= 1) return 0.001f;
  if (p >= 0.1f) return 0.0005f;
  if (p >= 0.01f) return 0.00005f;
  return 0.00001f;
}

// The shortest first download for a bar length, from 45 minutes for bars up to one minute to 30
// days for bars longer than a day.
std::int64_t footprint_chunk_ms(market::Timeframe tf) {
  const std::int64_t b = market::timeframe_duration_ms(tf);
  if (b <= 60000) return 2700000;
  if (b <= 300000) return 10800000;
  if (b <= 1800000) return 43200000;
  if (b <= 3600000) return 86400000;
  if (b <= 14400000) return 259200000;
  if (b <= 86400000) return 1209600000;
  return 2592000000;
}

// The longest window for a bar length, from 2 days for bars up to five minutes to 365 days for
// bars longer than a day. It limits both the first range and an older page.
std::int64_t footprint_lookback_ms(market::Timeframe tf) {
  const std::int64_t b = market::timeframe_duration_ms(tf);
  if (b <= 300000) return 172800000;
  if (b <= 3600000) return 864000000;
  if (b <= 14400000) return 3888000000;
  if (b <= 86400000) return 10368000000;
  return 31536000000;
}

// The chart is looked up by id because it may have closed since the download began; its message is
// then dropped.
void apply_footprint_message(App& app, FootprintHistoryMessage msg) {
  auto it = app.charts.windows.find(msg.chart_id);
  if (it == app.charts.windows.end()) return;
  chart::ChartWindowState& c = it->second;
  // Depends on the order of the enumerators: chunks_finished and those after it end a download.
  // The final message replaces the status even with no error, so a failed seed is forgotten once
  // the chunks succeed.
  if (msg.kind >= FootprintHistoryMessage::chunks_finished) {
    c.data.footprint_loading = false;
    c.data.footprint_progress.reset();
    c.data.footprint_status = msg.error;
  } else if (!c.data.footprint_status && msg.error) {
    c.data.footprint_status = msg.error;
  }
  // Messages arrive in any order, so the cursor only moves back in time: 5000, 3000, 4000 leaves
  // 3000.
  c.data.footprint_cursor = c.data.footprint_cursor ? std::min(*c.data.footprint_cursor, msg.oldest) : msg.oldest;
  if (msg.bars.empty()) {
    // An older page that succeeds with no bars means there is nothing earlier, and further
    // requests stop. A failed page leaves the way open for another try.
    if (msg.kind == FootprintHistoryMessage::older_page && !msg.error) c.data.footprint_exhausted = true;
    return;
  }
  // The footprint can have been reset while the download ran; the bars then have nowhere to go.
  if (!c.data.footprint) return;
  c.data.footprint->write(
      [&](chart_types::LiveFootprint& fp) { chart_types::footprint_merge_history(fp, std::move(msg.bars)); });
}

void schedule_footprint_history(App& app, std::int64_t now_ms) {
  std::vector<Job> initial;
  for (auto& [id, c] : app.charts.windows) {
    if (!chart_types::is_chart_type(c.view.chart_type, chart_types::ChartType::Footprint) || c.data.footprint_loading ||
        c.data.footprint || c.view.history_loading)
      continue;
    std::optional<float> price;
    feed::SharedCandleSeries bars = c.data.series;
    if (c.data.series) {
      price = last_close(c.data.series);
    } else if (c.view.timeframe == market::Timeframe{TimeframeKind::M1} && !c.reload_requested) {
      bars = app.market->series_of(c.view.symbol);
      // One-minute charts may use the symbol's shared series, and a missing one counts as price 0,
      // so they need not wait. Other charts without a series of their own have no price and are
      // tried again in a later frame.
      price = last_close(bars).value_or(0.0f);
    }
    if (!price) continue;
    // The download covers the visible bars: wait until the chart has laid its view over these
    // bars (a view still placed over the bars shown before would pick a range hours away).
    if (bars && c.view.series_identity != bars->read([](const market::CandleSeries& s) {
          return std::optional(std::make_tuple(static_cast<std::uint64_t>(s.size()),
                                               s.time.empty() ? 0 : s.time.front(),
                                               s.time.empty() ? 0 : s.time.back()));
        }))
      continue;
    // The step is fixed when the footprint is created and used again for older pages, so all bars
    // of a chart share one price grid.
    c.data.footprint_tick = tick_size_for_price(*price);
    chart_types::LiveFootprint fp;
    fp.timeframe = c.view.timeframe;
    fp.tick_size = std::max(c.data.footprint_tick, 1e-8f);
    // Created before the download so that messages find a place for their bars. Its presence also
    // keeps the chart from being picked again in the next frame.
    c.data.footprint = feed::make_locked<chart_types::LiveFootprint>(std::move(fp));
    c.data.footprint_loading = true;
    c.data.footprint_status.reset();
    c.data.footprint_progress = std::make_shared<chart::FootprintProgress>();
    auto [start, end] = footprint_initial_range(c, bars, now_ms);
    Job job{c.view.symbol, c.view.timeframe, start, end, id, c.data.footprint_tick, c.data.footprint_progress};
    initial.push_back(std::move(job));
  }
  // Runs after the first pass, so a chart whose initial download was just prepared is already
  // loading and gets no older page as well.
  std::vector<Job> older;
  for (auto& [id, c] : app.charts.windows) {
    // Takes the request and clears it in one step, so one that cannot be served now is dropped and
    // does not wait.
    if (!std::exchange(c.data.footprint_older_requested, false)) continue;
    const std::int64_t d = market::timeframe_duration_ms(c.view.timeframe);
    if (c.data.footprint_loading || c.data.footprint_exhausted || !c.data.footprint_cursor || d <= 0) continue;
    // Between 24 and 120 bars: 80 visible one-minute bars ask for 80 minutes, 300 ask for 120. The
    // unsigned count is capped before the cast so that it cannot turn negative.
    const std::int64_t n = std::min<std::int64_t>(
        std::max<std::int64_t>(
            static_cast<std::int64_t>(std::min<std::uint64_t>(c.view.viewport.visible_count, 1u << 20)), 24),
        120);
    const std::int64_t window = std::min(footprint_lookback_ms(c.view.timeframe), smul(n, d));
    c.data.footprint_loading = true;
    c.data.footprint_status.reset();
    c.data.footprint_progress = std::make_shared<chart::FootprintProgress>();
    // The page ends at the cursor, so it joins the time already covered.
    older.push_back({c.view.symbol, c.view.timeframe, ssub(*c.data.footprint_cursor, window), *c.data.footprint_cursor,
                     id, c.data.footprint_tick, c.data.footprint_progress});
  }
  if (app.runtime) {
    for (auto& job : initial) {
      // The seed takes a copy of the job before the chunk loader takes the original by move.
      app.runtime->spawn(seed_coro(job, app.channels.footprint_tx), "footprint seed");
      start_chunk_loader(*app.runtime, std::move(job), app.channels.footprint_tx);
    }
    for (auto& job : older)
      app.runtime->spawn(older_coro(std::move(job), app.channels.footprint_tx), "footprint older");
  }
  // Messages are applied here, on the caller's side, so the tasks never change a chart themselves.
  drain_channel(app.channels.footprint_rx,
                [&](FootprintHistoryMessage m) { apply_footprint_message(app, std::move(m)); });
}

}  // namespace korvane::app
