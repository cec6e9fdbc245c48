/*
 * Prepares what a chart panel reads for a frame from the chart's own record and the market state.
 * Study settings are copied one way, while comparison overlays make a round trip: they are matched
 * to the slots before the draw, and the ids returned then tell afterwards which slots the panel
 * dropped. Depth history is passed as callbacks that hold the shared buffer, and tape trades are
 * copied out for the sweep detector. Series, buffer and tape are read through their shared
 * handles.
 */
#include "korvane-app/market/chart_overlay_inputs.h"

#include <algorithm>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/market/market_state.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/tpo.h"
#include "korvane-core/feed/binance_trades.h"

namespace korvane::live_market {

// The copy goes one way: a change made to these fields in the view is overwritten by the next
// call.
void sync_chart_studies(chart::ChartWindowState& w) {
  chart::ChartStudies& ss = w.view.studies;
  ss.vpvr_enabled = w.vpvr_enabled;
  ss.vpvr_settings = w.vpvr_settings;
  ss.tpo_enabled = w.tpo_enabled;
  ss.tpo_settings = w.tpo_settings;
  ss.heatmap_settings = w.heatmap_settings;
  ss.footprint_settings = w.footprint_settings;
  ss.show_legend = w.show_legend;
  // The footprint's levels lie on the tick its record was built with.
  ss.footprint_tick_size = w.data.footprint_tick;
  ss.footprint_history_loading = w.data.footprint_loading;
  ss.footprint_status = w.data.footprint_status;
  // Reset first, so the counts return to their defaults when no progress record exists.
  ss.footprint_progress = {};
  if (const auto& p = w.data.footprint_progress)
    ss.footprint_progress = {p->done.load(), p->total.load(), p->retries.load()};
}

// Overlays are matched by slot id and kept between calls, so their bars are copied again only when
// the series has changed.
std::vector<std::uint32_t> sync_comparison_overlays(chart::ChartWindowState& w) {
  std::vector<chart::ComparisonOverlay>& overlays = w.view.studies.overlays;
  std::vector<std::uint32_t> ids;
  for (const chart::ComparisonSlot& slot : w.data.comparison_slots) {
    auto it = std::find_if(overlays.begin(), overlays.end(),
                           [&](const chart::ComparisonOverlay& o) { return o.id == slot.slot_id; });
    if (it == overlays.end()) {
      overlays.push_back({slot.symbol, nullptr, slot.slot_id});
      // The push may move the vector's storage, so the iterator is taken anew.
      it = std::prev(overlays.end());
    }
    ids.push_back(slot.slot_id);
    chart::ComparisonOverlay& o = *it;
    o.symbol = slot.symbol;
    o.loading = slot.loading || !slot.series;
    // The overlay keeps the bars it already holds while its slot has no series.
    if (!slot.series) continue;
    if (!o.series) o.series = std::make_shared<chart::OverlaySeries>();
    slot.series->read([&](const market::CandleSeries& s) {
      // Taken inside the read of the slot's series; code that needs both should keep this order,
      // or the two could block each other.
      std::lock_guard lock(o.series->mutex);
      const market::CandleSeries& held = o.series->series;
      // A reload brings a new series with its own counter: the bar count and ends tell it apart.
      const bool same = held.change_count == s.change_count && held.size() == s.size() &&
                        (s.empty() || (held.time.front() == s.time.front() && held.time.back() == s.time.back()));
      if (!same) o.series->series = s;
    });
  }
  // Overlays of slots that are gone.
  std::erase_if(overlays, [&](const chart::ComparisonOverlay& o) {
    return std::find(ids.begin(), ids.end(), o.id) == ids.end();
  });
  return ids;
}

// Needs the ids returned by the sync before the draw. A slot added since then has no overlay yet
// and must not pass for a removed one: with ids 1 and 2 handed over, overlay 1 left and slots 1, 2
// and 3, only slot 2 goes.
void drop_removed_comparisons(chart::ChartWindowState& w, std::span<const std::uint32_t> handed_over) {
  const std::vector<chart::ComparisonOverlay>& overlays = w.view.studies.overlays;
  auto removed = [&](std::uint32_t id) {
    return std::find(handed_over.begin(), handed_over.end(), id) != handed_over.end() &&
           std::none_of(overlays.begin(), overlays.end(),
                        [&](const chart::ComparisonOverlay& o) { return o.id == id; });
  };
  std::erase_if(w.data.comparison_slots, [&](const chart::ComparisonSlot& s) { return removed(s.slot_id); });
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> tpo_session_ranges(const chart::ChartWindowState& w) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  // The switch is tested too, so profiles still held after the study is turned off give no ranges.
  if (!w.tpo_enabled || !w.view.studies.tpo_profiles) return out;
  for (const chart_types::TpoSession& s : *w.view.studies.tpo_profiles) out.emplace_back(s.first_index, s.end_index);
  return out;
}

void fill_heatmap_inputs(const MarketState& m, const chart::ChartWindowState& w, chart::ChartPanelContext& ctx) {
  const SymbolEntry* entry = m.find_symbol(w.view.symbol);
  if (!entry || !entry->heatmap_buffer) return;
  // The callbacks capture this handle by value, so the buffer lives on even if the symbol's entry
  // is removed before they run.
  const SharedHeatmapBuffer buffer = entry->heatmap_buffer;
  bool empty = true;
  // Sampled columns count only in `samples`, ingested batches in `revision`: the sum moves with
  // every update of either kind (both only grow).
  const std::uint64_t revision = buffer->read([&](const market::HeatmapBuffer& b) {
    empty = b.columns.empty();
    return b.revision + b.samples;
  });
  if (empty) return;
  ctx.heatmap_revision = revision;
  ctx.read_depth_history = [buffer](const std::function<void(const market::HeatmapBuffer&)>& fn) {
    buffer->read([&](const market::HeatmapBuffer& b) { fn(b); });
  };
  ctx.heatmap_snapshots = [buffer](std::int64_t from_ms, std::int64_t to_ms) {
    return buffer->read([&](const market::HeatmapBuffer& b) {
      const market::HeatmapColumnRange r = market::depth_history_range(b, from_ms, to_ms);
      using Diff = std::deque<market::HeatmapColumn>::difference_type;
      // The larger bound turns a reversed range into an empty one: first 5 and last 3 copy
      // nothing. The columns are copied inside the read, so the caller can use them without the
      // lock.
      return std::vector<market::HeatmapColumn>(b.columns.begin() + static_cast<Diff>(r.first),
                                                b.columns.begin() + static_cast<Diff>(std::max(r.first, r.last)));
    });
  };
}

void feed_chart_sweeps(const MarketState& m, const chart::ChartWindowState& w, chart::SweepFeed& feed) {
  const SymbolEntry* entry = m.find_symbol(w.view.symbol);
  if (!entry || !entry->trade_tape) return;
  std::vector<feed::TapeTrade> trades =
      entry->trade_tape->read([&](const feed::TradeTape& t) { return chart::new_tape_trades(t, feed.last_trade_id); });
  // Runs after the read has ended, so the tape is not held while the detector works.
  chart::feed_sweep_detector(feed, w.sweep_settings, w.view.symbol, std::move(trades));
}

}  // namespace korvane::live_market
