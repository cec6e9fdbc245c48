/*
 * Keeps a chart's view state in step with its candle series and plot size, and decides when older
 * data is wanted. update_viewport works in a fixed order: width, total, clamping, first fit or
 * follow, then the heatmap fit. The auto_scroll flag links the parts: the go-to-time and session
 * jumps clear it, so that once the first fit is done a later update_viewport does not pull the
 * view back to the newest bar. new_tape_trades and feed_sweep_detector form a pair, one copying
 * trades off the tape and the other replaying them in order.
 */
#include "korvane-app/chart/upkeep.h"

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/viewport.h"
#include "korvane-core/market/symbols.h"

namespace korvane::chart {

// The names are compared exactly, so an unlisted or differently cased one becomes Unknown, which
// default_asset_class_prefs still gives usable preferences.
AssetClass chart_asset_class(std::string_view symbol) {
  std::string_view c = market::asset_class_of_symbol(symbol);
  if (c == "Crypto") return AssetClass::Crypto;
  if (c == "Stock/ETF") return AssetClass::StockEtf;
  if (c == "Index") return AssetClass::Index;
  if (c == "Forex") return AssetClass::Forex;
  if (c == "Commodity") return AssetClass::Commodity;
  return AssetClass::Unknown;
}

AssetClassChartPrefs default_asset_class_prefs(AssetClass c) {
  switch (c) {
    case AssetClass::Crypto:
      return {false, false, {255, 196, 80, 60}, true};
    case AssetClass::Forex:
    case AssetClass::Commodity:
      return {true, true, {120, 200, 255, 50}, true};
    default:
      return {false, true, {255, 196, 80, 60}, true};
  }
}

void apply_asset_class_prefs(ChartViewState& st, AssetClassPrefsMap& prefs) {
  AssetClass c = chart_asset_class(st.symbol);
  // While the class is unchanged, each call saves the chart's current preferences. The switch
  // below relies on that: it loads the new class without storing the old one again.
  if (static_cast<std::uint8_t>(c) == st.asset_class) {
    prefs[c] = st.prefs;
    return;
  }
  auto it = prefs.find(c);
  if (it == prefs.end()) it = prefs.emplace(c, default_asset_class_prefs(c)).first;
  st.prefs = it->second;
  st.asset_class = static_cast<std::uint8_t>(c);
}

bool update_series_identity(ChartViewState& st, const market::CandleSeries& s) {
  if (s.empty()) return false;
  // Size plus first and last time catches bars added at either end, while a price change inside
  // the last bar leaves the identity as it was.
  auto id = std::make_tuple(static_cast<std::uint64_t>(s.size()), s.time.front(), s.time.back());
  if (st.series_identity == id) return false;
  st.series_identity = id;
  return true;
}

void apply_goto_time(ChartViewState& st, const market::CandleSeries& s) {
  if (!st.goto_time_request || s.empty()) return;
  std::int64_t t = *st.goto_time_request;
  // The search needs ascending times and finds the first bar at or after t. A time past the end
  // gives the series size, hence the clamp to the last bar.
  auto it = std::lower_bound(s.time.begin(), s.time.end(), t);
  std::uint64_t index = std::min<std::uint64_t>(static_cast<std::uint64_t>(it - s.time.begin()), s.size() - 1);
  const std::uint64_t v = st.viewport.visible_count, n = s.size();
  // With 500 bars, 100 visible and index 480, lower is 430 and upper is 400, so the view starts at
  // 400 and ends on the last bar instead of centring over empty slots.
  std::uint64_t lower = index > v / 2 ? index - v / 2 : 0;
  std::uint64_t upper = v == 0 ? n - 1 : (n > v ? n - v : 0);
  st.viewport.first_index = std::min(lower, upper);
  st.auto_scroll = false;
  st.goto_time_request.reset();
}

// A span of one hour on one-minute bars gives n = 60, by_fill = 75 and a cap of 120, so 75 slots,
// with the data filling 80% of them. A span of 90 seconds rounds up to 2 bars. The result is at
// least 4 and no more than the larger of bar_count and 4.
std::uint64_t heatmap_fit_bar_count(market::Timeframe tf, std::int64_t span_ms, std::uint64_t bar_count) {
  std::int64_t d = std::max<std::int64_t>(market::timeframe_duration_ms(tf), 1);
  std::uint64_t n =
      std::max<std::uint64_t>(static_cast<std::uint64_t>((std::max<std::int64_t>(span_ms, 0) + d - 1) / d), 1);
  std::uint64_t by_fill =
      std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(static_cast<double>(n) / 0.8)), 4);
  std::uint64_t cap = n < 60 ? std::max<std::uint64_t>(2 * n, 4) : 120;
  return std::min(std::max<std::uint64_t>(bar_count, 4), std::min(by_fill, cap));
}

namespace {

void heatmap_fit(ChartViewState& st, const market::CandleSeries& s, float plot_width, std::int64_t span_ms) {
  ChartViewport& v = st.viewport;
  // Returning here leaves heatmap_fit_pending set, so a chart with no depth history yet is fitted
  // once a span arrives.
  if (!st.heatmap_auto_fit || s.empty() || span_ms <= 0) return;
  std::uint64_t n = heatmap_fit_bar_count(st.timeframe, span_ms, s.size());
  std::uint64_t vis = std::max<std::uint64_t>(v.visible_count, 1);
  // After the first fit the user's zoom is left alone, unless the view follows the newest bar and
  // its visible count is more than six times too large or too small.
  if (!st.heatmap_fit_pending && st.heatmap_anchor_visible != 0) {
    if (!(st.auto_scroll && (6 * n < vis || 6 * vis < n))) {
      st.heatmap_fit_pending = false;
      return;
    }
  }
  float spacing = std::clamp(plot_width / static_cast<float>(n), 1.0f, 512.0f);
  if (std::fabs(spacing - v.bar_spacing) > 1.1920929e-7f) {
    v.bar_spacing = spacing;
    v.visible_count = visible_count_for(v.width, spacing);
    set_scroll_position(v, renderer::viewport_position(v));
  }
  scroll_to_latest(v);
  st.heatmap_anchor_visible = std::max<std::uint64_t>(v.visible_count, 1);
  st.heatmap_anchor_right = right_edge(v);
  st.heatmap_fit_pending = false;
}

}  // namespace

void update_viewport(ChartViewState& st, const market::CandleSeries& s, float plot_width, float main_height,
                     bool volume_on, std::int64_t heatmap_span_ms) {
  ChartViewport& v = st.viewport;
  // The width is applied while v.total still holds the previous count, so the check for a visible
  // newest bar uses the series the view was placed on. The position is clamped again below, once
  // the new total is set.
  set_viewport_width(v, plot_width);
  v.height = main_height;
  v.volume_fraction = 0.0f;
  v.volume_overlay = volume_on;
  v.total = s.size();
  set_scroll_position(v, renderer::viewport_position(v));
  // The first fit waits for a non-empty series. It scrolls before it scales, because the price
  // range is read from the bars then in view.
  if (!st.initial_fit_done && !s.empty()) {
    st.auto_scroll = true;
    st.initial_fit_done = true;
    v.auto_scale = true;
    scroll_to_latest(v);
    auto_scale_price_range(v, s);
  } else if (st.auto_scroll) {
    scroll_to_latest(v);
  }
  if (is_chart_type(st.chart_type, chart_types::ChartType::Heatmap))
    heatmap_fit(st, s, plot_width, heatmap_span_ms);
  else
    st.heatmap_fit_pending = true;
  if (v.first_index < 15 && !s.empty() && !st.history_loading && !st.history_exhausted) st.history_request = true;
}

bool footprint_wants_older(const ChartViewState& st, const market::CandleSeries& s,
                           std::optional<std::int64_t> oldest_trade_ms, bool loading, bool exhausted) {
  if (!is_chart_type(st.chart_type, chart_types::ChartType::Footprint) || loading || exhausted) return false;
  const std::uint64_t first = st.viewport.first_index;
  if (first < 15) return true;
  if (!oldest_trade_ms || s.empty()) return false;
  // The view can be scrolled past the newest bar, so the index is clamped before the time is read.
  return s.time[std::min<std::uint64_t>(first, s.size() - 1)] < *oldest_trade_ms;
}

std::vector<feed::TapeTrade> new_tape_trades(const feed::TradeTape& tape, std::uint64_t after_id) {
  std::vector<feed::TapeTrade> out;
  // Stepping the deque's iterator: indexing it divides by its block size on every access.
  const auto end = tape.trades.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(tape.trades.size(), 2000));
  // Seen trades are skipped rather than ending the loop, so the result does not depend on the
  // order of ids in the tape.
  for (auto it = tape.trades.begin(); it != end; ++it)
    if (it->trade_id > after_id) out.push_back(*it);
  return out;
}

void feed_sweep_detector(SweepFeed& feed, const chart_types::SweepDetectorConfig& config, std::string_view symbol,
                         std::vector<feed::TapeTrade> trades) {
  std::sort(trades.begin(), trades.end(), [](const auto& a, const auto& b) { return a.trade_id < b.trade_id; });
  // The first call, with no symbol yet, also builds a detector. The config is read only here, and
  // the last id restarts at 0 because the old symbol's ids say nothing about the new tape.
  if (!feed.symbol || *feed.symbol != symbol) {
    feed.detector = chart_types::sweep_detector_new(config);
    feed.last_trade_id = 0;
    feed.symbol = std::string(symbol);
  }
  for (const feed::TapeTrade& t : trades) {
    chart_types::sweep_detector_on_trade(feed.detector, t.time_ms, t.price, t.size, t.is_buy ? 1 : 0);
    feed.last_trade_id = std::max(feed.last_trade_id, t.trade_id);
  }
}

// With sessions [0, 100) and [100, 180), first_index 20 and 100 visible bars, the centre is 70, in
// the first session. Stepping forward takes the midpoint 140 and sets first_index to 90.
bool step_tpo_session(ChartViewState& st, std::span<const std::pair<std::uint64_t, std::uint64_t>> sessions,
                      bool forward) {
  if (sessions.empty()) return false;
  const std::uint64_t half = st.viewport.visible_count / 2;
  const std::uint64_t centre = st.viewport.first_index + half;
  auto mid = [](const auto& s) { return (s.first + s.second) / 2; };
  std::size_t current = 0;
  auto containing = std::find_if(sessions.begin(), sessions.end(),
                                 [&](const auto& s) { return s.first <= centre && centre < s.second; });
  if (containing != sessions.end()) {
    current = static_cast<std::size_t>(containing - sessions.begin());
  } else {
    // When the centre lies in no session, the one with the nearest midpoint counts as current; on
    // a tie the earlier entry stays.
    std::uint64_t best = UINT64_MAX;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      std::uint64_t m = mid(sessions[i]);
      std::uint64_t d = m > centre ? m - centre : centre - m;
      if (d < best) {
        best = d;
        current = i;
      }
    }
  }
  if (forward ? current + 1 >= sessions.size() : current == 0) return false;
  const auto& target = sessions[forward ? current + 1 : current - 1];
  std::uint64_t m = mid(target);
  st.viewport.first_index = m > half ? m - half : 0;
  st.auto_scroll = false;
  return true;
}

}  // namespace korvane::chart
