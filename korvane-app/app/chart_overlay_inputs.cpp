/*
 * Gathers what a chart draws besides its own bars, from the market state and the chart's record.
 * Settings and comparison series go from the record into the view's study state before the draw;
 * the overlay ids handed over then let the step after the draw tell a removed overlay from a slot
 * added since. Depth history and trades are looked up by the view's symbol, and a symbol without
 * them leaves the context or sweep feed untouched. Shared buffers are read inside callbacks, and
 * what leaves a callback is a copy.
 */
#include "korvane-app/app/chart_overlay_inputs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/app/market_state.h"
#include "korvane-app/chart/chart_window_state.h"
#include "korvane-core/chart_types/chart_json.h"
#include "korvane-core/chart_types/tpo.h"
#include "korvane-core/feed/binance_trades.h"

namespace korvane::app {

namespace {

// Saturates instead of overflowing. A sum can only overflow when both operands have the same sign,
// so the sign of b alone tells which limit was passed.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::uint64_t sat_add_u(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<std::uint64_t>::max() : r;
}

// NaN and infinities give 0. The clamp stays inside the int64 range (about 9.22e18), since casting
// a double beyond it is undefined.
std::int64_t rounded(double x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(x), -9.0e18, 9.0e18));
}

}  // namespace

chart::HeatmapWindow heatmap_time_window(const market::CandleSeries& series, const renderer::ChartViewport& v,
                                         market::Timeframe tf, const chart_types::HeatmapSettings& settings,
                                         const DepthHistoryExtent& depth, bool fixed_window, HeatmapAnchor anchor) {
  const std::int64_t b = std::max<std::int64_t>(settings.sample_interval_ms, 1);
  // Average spacing of the snapshots, at least 1 ms and at least half the sampling interval: 11
  // snapshots over 10,000 ms give 1,000. Fewer than two have no spacing, so the interval itself
  // stands in.
  const std::int64_t t =
      depth.count < 2
          ? b
          : std::max(std::max<std::int64_t>((depth.newest - depth.oldest) / static_cast<std::int64_t>(depth.count - 1), 1),
                     b / 2);
  const std::int64_t d = std::max<std::int64_t>(market::timeframe_duration_ms(tf), 1);
  std::int64_t start = 0, end = 0;
  const std::size_t n = series.time.size();
  if (n > 0) {
    start = v.first_index < n ? series.time[v.first_index] : depth.oldest;
    // The view's own bar count: its total is only brought up to date while the chart draws.
    const std::uint64_t extra = v.frac_offset > renderer::kFracEpsilon ? 1 : 0;
    // Clamped to the bars that exist: first bar 90 with 20 visible out of 100 gives 100, so the
    // last bar read is 99.
    const std::uint64_t last_end = std::min<std::uint64_t>(sat_add_u(v.first_index, v.visible_count + extra), n);
    const std::size_t last = last_end > 0 ? static_cast<std::size_t>(last_end - 1) : 0;
    end = std::max(sat_add(series.time[last], d), depth.newest);
    // Possible when the view begins past the last bar and start came from the depth history; the
    // window then becomes one bar's duration ending at that start.
    if (start >= end) {
      end = start;
      start = sat_add(start, -d);
    }
  } else if (depth.oldest < depth.newest) {
    start = depth.oldest;
    end = depth.newest;
  } else {
    // No bars and at most one distinct snapshot time: one bar's duration, ending at that time or
    // at 1 when there is none.
    end = std::max<std::int64_t>(depth.newest, 1);
    start = sat_add(end, -d);
  }
  if (settings.auto_fit_to_buffer && depth.oldest < depth.newest) {
    const std::int64_t span = std::max(sat_add(depth.newest, -depth.oldest), t);
    // The history fills at most about 82% of the unzoomed window, which is at least 24 steps wide.
    // A span of 10,000 ms with 1,000 ms steps needs 12,196, so the 24 steps win: 24,000.
    const double base = std::max({std::ceil(static_cast<double>(span) / 0.82), 24.0 * static_cast<double>(t),
                                  static_cast<double>(t)});
    const double zoom = std::clamp(static_cast<double>(std::max<std::uint64_t>(v.visible_count, 1)) /
                                       static_cast<double>(std::max<std::uint64_t>(anchor.visible, 1)),
                                   0.2, 25.0);
    const std::int64_t k = std::max(rounded(base * zoom), t);
    const std::int64_t extra = k - span;
    // 35% of the spare time goes left, the rest right: 24,000 less 10,000 leaves 14,000, split
    // 4,900 and 9,100. Zoomed in, the spare time can be negative; the margins below then fall back
    // to one step each, so the history still fits.
    const std::int64_t left = rounded(0.35 * static_cast<double>(extra)), right = extra - left;
    std::int64_t offset = 0;
    // The pan in bars times the milliseconds per fitted bar: with k at 24,000 and 100 fitted bars,
    // a right edge 10 bars left of the anchor moves the window by -2,400 ms. Without a fitted view
    // there is no edge to measure from.
    if (!fixed_window && anchor.visible > 0)
      offset = rounded(static_cast<double>(k) / static_cast<double>(anchor.visible) *
                       (renderer::viewport_position(v) + static_cast<double>(v.visible_count) - anchor.right));
    start = sat_add(sat_add(depth.oldest, -std::max(left, t)), offset);
    end = std::max(sat_add(sat_add(depth.newest, std::max(right, t)), offset), sat_add(start, t));
  }
  return {start, end, t};
}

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
  // Cleared first, so the counts of an earlier load don't linger once the record holds no
  // progress.
  ss.footprint_progress = {};
  if (const auto& p = w.data.footprint_progress)
    ss.footprint_progress = {p->done.load(), p->total.load(), p->retries.load()};
}

// Slots and overlays are matched by slot id, not by symbol, so two slots with the same symbol keep
// separate overlays.
std::vector<std::uint32_t> sync_comparison_overlays(chart::ChartWindowState& w) {
  std::vector<chart::ComparisonOverlay>& overlays = w.view.studies.overlays;
  std::vector<std::uint32_t> ids;
  for (const chart::ComparisonSlot& slot : w.data.comparison_slots) {
    auto it = std::find_if(overlays.begin(), overlays.end(),
                           [&](const chart::ComparisonOverlay& o) { return o.id == slot.slot_id; });
    if (it == overlays.end()) {
      overlays.push_back({slot.symbol, nullptr, slot.slot_id});
      // The push may have reallocated the vector, so the iterator is taken anew.
      it = std::prev(overlays.end());
    }
    ids.push_back(slot.slot_id);
    chart::ComparisonOverlay& o = *it;
    o.symbol = slot.symbol;
    o.loading = slot.loading || !slot.series;
    // An overlay that already holds bars keeps them while its slot has no series.
    if (!slot.series) continue;
    if (!o.series) o.series = std::make_shared<chart::OverlaySeries>();
    slot.series->read([&](const market::CandleSeries& s) {
      // Held over both the comparison and the copy, so a reader taking this mutex can't see a
      // half-copied series.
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

// Call after the draw and before the next sync, which would otherwise recreate the removed overlay
// from its slot. With ids 1 and 2 handed over, overlay 1 left and slots 1, 2 and 3, slot 2 goes;
// slot 3 stays because it was never handed over.
void drop_removed_comparisons(chart::ChartWindowState& w, std::span<const std::uint32_t> handed_over) {
  const std::vector<chart::ComparisonOverlay>& overlays = w.view.studies.overlays;
  auto removed = [&](std::uint32_t id) {
    return std::find(handed_over.begin(), handed_over.end(), id) != handed_over.end() &&
           std::none_of(overlays.begin(), overlays.end(), [&](const chart::ComparisonOverlay& o) { return o.id == id; });
  };
  std::erase_if(w.data.comparison_slots, [&](const chart::ComparisonSlot& s) { return removed(s.slot_id); });
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> tpo_session_ranges(const chart::ChartWindowState& w) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  if (!w.tpo_enabled || !w.view.studies.tpo_profiles) return out;
  for (const chart_types::TpoSession& s : *w.view.studies.tpo_profiles) out.emplace_back(s.first_index, s.end_index);
  return out;
}

void fill_heatmap_inputs(const MarketState& m, const chart::ChartWindowState& w, chart::ChartPanelContext& ctx) {
  auto found = m.heatmap_buffers.find(w.view.symbol);
  if (found == m.heatmap_buffers.end() || !found->second) return;
  const SharedHeatmapBuffer buffer = found->second;
  DepthHistoryExtent depth;
  // Count, end times and revision come from a single read, so they describe the same state of the
  // buffer.
  const std::uint64_t revision = buffer->read([&](const market::HeatmapBuffer& b) {
    depth.count = b.columns.size();
    if (!b.columns.empty()) {
      depth.oldest = b.columns.front().time;
      depth.newest = b.columns.back().time;
    }
    // Sampled columns count only in `samples`, ingested batches in `revision`: the sum moves
    // with every update of either kind (both only grow).
    return b.revision + b.samples;
  });
  if (depth.count == 0) return;
  ctx.heatmap_revision = revision;
  ctx.heatmap_span_ms = std::max<std::int64_t>(depth.newest - depth.oldest, 0);
  // Captures the shared handle, which keeps the buffer alive for as long as the reader exists. The
  // range is looked up at each call, so it can include columns that arrived after the revision
  // above was taken.
  ctx.heatmap_snapshots = [buffer](std::int64_t from_ms, std::int64_t to_ms) {
    return buffer->read([&](const market::HeatmapBuffer& b) {
      const market::HeatmapColumnRange r = market::depth_history_range(b, from_ms, to_ms);
      using Diff = std::deque<market::HeatmapColumn>::difference_type;
      // The max turns a reversed range into an empty one; an end iterator before the begin would
      // be undefined.
      return std::vector<market::HeatmapColumn>(b.columns.begin() + static_cast<Diff>(r.first),
                                                b.columns.begin() + static_cast<Diff>(std::max(r.first, r.last)));
    });
  };
  if (w.view.chart_type == static_cast<std::uint8_t>(chart_types::ChartType::Heatmap)) {
    static const market::CandleSeries kEmpty;
    const HeatmapAnchor anchor{w.view.heatmap_anchor_visible, w.view.heatmap_anchor_right};
    // A chart without a series passes the empty one, so its window comes from the depth history
    // alone.
    ctx.heatmap_window = heatmap_time_window(ctx.series ? *ctx.series : kEmpty, w.view.viewport, w.view.timeframe,
                                             w.heatmap_settings, depth, w.view.auto_scroll, anchor);
  }
}

void feed_chart_sweeps(const MarketState& m, const chart::ChartWindowState& w, chart::SweepFeed& feed) {
  auto tape = m.trade_tapes.find(w.view.symbol);
  if (tape == m.trade_tapes.end() || !tape->second) return;
  std::vector<feed::TapeTrade> trades =
      tape->second->read([&](const feed::TradeTape& t) { return chart::new_tape_trades(t, feed.last_trade_id); });
  // Runs outside the tape's read, on the copied trades, and also when there are no new ones, so
  // the current settings and symbol are still passed on.
  chart::feed_sweep_detector(feed, w.sweep_settings, w.view.symbol, std::move(trades));
}

}  // namespace korvane::app
