/*
 * Imports a past day of order-book snapshots into a live heatmap without holding up the frame. The
 * frame side collects the charts that asked, checks their settings and spawns one coroutine each,
 * then drains a channel of results into the charts' status lines. The coroutine works on its own
 * copies and on the shared, locked heatmap buffer, and refers to its chart by id only, because the
 * chart may close during the download. The running flag of a chart spans the time from spawn to
 * result and keeps it to one download at a time.
 */
#include "korvane-app/app/market_data/backfill.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "korvane-app/app/app.h"
#include "korvane-app/app/channels.h"
#include "korvane-app/market/market_state.h"
#include "korvane-app/market/subscription.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/net/runtime.h"

namespace korvane::app {

namespace {

// Accepts a whole unsigned number with at most one leading plus, which from_chars itself would
// refuse. "+07" gives 7, while "++7", "-7", "7a" and an empty part give nothing.
template <class T>
std::optional<T> parse_part(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The error code covers digits that are missing or do not fit the type; the pointer test covers
  // text left over after the number.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// The parameters are taken by value because the coroutine goes on after the frame that started it
// has returned.
net::Task<void> backfill_coro(net::Sender<BackfillResult> tx, feed::TardisParams params, std::string symbol,
                              feed::TardisDate date, float row_height, ChartId chart_id,
                              live_market::SharedHeatmapBuffer buffer,
                              std::shared_ptr<live_market::SamplerSink> persist, std::string ca_file) {
  auto fetch = feed::fetch_tardis_snapshots(std::move(params), feed::tardis_dataset_symbol(symbol), date, row_height,
                                            std::move(ca_file));
  auto columns = co_await std::move(fetch);
  // The chart id is filled in before the outcome is known, so a failure finds its way back to the
  // chart just as a success does.
  BackfillResult result{symbol, std::uint64_t{0}, chart_id};
  if (columns) {
    // The writer's sending end is taken only now: a download still running at exit never
    // keeps the writer from ending. The log gets what the heatmap kept, no more: the rest
    // would never replay into it.
    const auto sender = persist ? persist->get() : std::nullopt;
    // Columns are copied out while the buffer is locked and sent to the log after the lock is
    // released, so the log never holds up readers of the heatmap.
    std::vector<market::HeatmapColumn> kept_columns;
    // If the ingest reports 300 columns, the last 300 of the buffer are copied. The min keeps the
    // start iterator inside the buffer should the count exceed its size.
    const std::size_t kept = buffer->write([&](market::HeatmapBuffer& b) {
      const std::size_t n = market::heatmap_buffer_ingest(b, std::move(*columns));
      // What the ingest took is the newest it appended, at the back.
      if (sender)
        kept_columns.assign(b.columns.end() - static_cast<std::ptrdiff_t>(std::min(n, b.columns.size())),
                            b.columns.end());
      return n;
    });
    if (sender)
      for (auto& c : kept_columns) sender->send(std::move(c));
    // The status reports what the heatmap kept, not what the file offered.
    result.outcome = static_cast<std::uint64_t>(kept);
  } else {
    result.outcome = columns.error().text();
  }
  tx.try_send(result);
}

}  // namespace

// Splits at each dash and insists on three parts. "2025-11" gives two and "-2025-11-14" gives four
// with an empty first one, so both are refused before any number is read.
std::optional<feed::TardisDate> parse_backfill_date(std::string_view text) {
  std::string_view t = kit::trim(text);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dash = t.find('-', start);
    parts.push_back(t.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (parts.size() != 3) return std::nullopt;
  auto y = parse_part<std::int32_t>(parts[0]);
  auto m = parse_part<std::uint32_t>(parts[1]);
  auto d = parse_part<std::uint32_t>(parts[2]);
  if (!y || !m || !d || *y < 1970 || *y > 2100 || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return feed::TardisDate{*y, *m, *d};
}

void start_tardis_backfill(App& app, ChartId chart_id) {
  auto it = app.charts.windows.find(chart_id);
  // A second request during a running download is dropped without touching the status, which still
  // describes the first one.
  if (it == app.charts.windows.end() || it->second.data.backfill_running) return;
  chart::ChartWindowState& c = it->second;
  auto date = parse_backfill_date(c.data.tardis_date);
  if (!date) {
    c.data.backfill_status = "Date must be YYYY-MM-DD (e.g. 2025-11-14).";
    return;
  }
  feed::TardisParams params;
  params.api_key = c.data.tardis_api_key;
  params.exchange = std::string(kit::trim(c.data.tardis_exchange));
  if (params.exchange.empty()) params.exchange = "binance";
  params.deep_book = c.data.tardis_depth != 0;
  if (!app.urls.dataset_base.empty()) params.base = app.urls.dataset_base;

  live_market::MarketState& m = *app.market;
  live_market::SymbolEntry* entry = m.find_symbol(c.view.symbol);
  // The live buffer has to exist first, because it supplies the row height and the limits of the
  // import as well as the place where the columns go.
  if (!entry || !entry->heatmap_buffer) {
    c.data.backfill_status = "No live heatmap buffer for this symbol yet.";
    return;
  }
  const live_market::SharedHeatmapBuffer buffer = entry->heatmap_buffer;
  std::shared_ptr<live_market::SamplerSink> persist = entry->tasks.sampler_sink;
  float row_height = 0;
  // One locked read takes the three values together, so they describe the same state of the
  // buffer.
  buffer->read([&](const market::HeatmapBuffer& b) {
    row_height = b.row_height;
    // What the heatmap would not take is not even held while the day is read.
    params.max_columns = b.max_columns;
    // Asks only for what is newer than the heatmap's last column: a last time of 1000 gives 1001,
    // and a heatmap with no time yet gives 0.
    params.since_ms = b.last_time > 0 ? b.last_time + 1 : 0;
  });
  // Tested before the running flag is set: with no runtime no result would arrive, and the flag
  // would block later requests for this chart.
  if (!app.runtime) return;
  c.data.backfill_running = true;
  c.data.backfill_status = "Backfill: downloading\u2026";
  app.runtime->spawn(backfill_coro(app.channels.backfill_tx, std::move(params), c.view.symbol, *date, row_height,
                                   chart_id, buffer, std::move(persist), app.urls.dataset_ca_file),
                     "heatmap backfill");
}

// The outcome holds either an error text or a count, and a count of 0 gets its own wording since
// the download itself succeeded.
std::string backfill_status_text(const BackfillResult& r) {
  if (const auto* e = std::get_if<std::string>(&r.outcome)) return fmt::format("Backfill failed: {}", *e);
  const auto n = std::get<std::uint64_t>(r.outcome);
  if (n > 0) return fmt::format("Backfill: imported {} snapshot(s) for {}.", n, r.symbol);
  return fmt::format("Backfill: no snapshots returned for {} \u2014 check the date / exchange.", r.symbol);
}

// Request flags are cleared before the start is tried, so a request that fails its checks leaves
// one message and is not repeated in each frame.
void run_heatmap_backfills(App& app) {
  std::vector<ChartId> ids;
  for (auto& [id, c] : app.charts.windows)
    if (c.data.backfill_requested) ids.push_back(id);
  for (ChartId id : ids) {
    app.charts.windows[id].data.backfill_requested = false;
    start_tardis_backfill(app, id);
  }
  // A result for a closed chart is dropped here, but its columns are already in the symbol's
  // shared heatmap.
  drain_channel(app.channels.backfill_rx, [&](BackfillResult r) {
    auto it = app.charts.windows.find(r.chart_id);
    if (it == app.charts.windows.end()) return;
    // Cleared after failure and success alike, so the user can try again.
    it->second.data.backfill_running = false;
    it->second.data.backfill_status = backfill_status_text(r);
  });
}

}  // namespace korvane::app
