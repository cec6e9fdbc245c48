/*
 * Draws the closes of other symbols over the price plot. For each overlay,
 * draw_comparison_overlays reuses or rebuilds a time-to-close map, finds an anchor bar shared with
 * the chart and scales the line so that both closes meet there. Price labels are gathered in the
 * same pass, then sorted, spread apart and drawn once the plot's clip is popped. Overlay series
 * are shared data, so they are read under their own mutex in short scopes.
 */
#include "korvane-app/chart/overlays/comparison.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <limits>

#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/glow_line.h"
#include "korvane-app/chart/panel_frame.h"
#include "korvane-app/chart/viewport.h"
#include "korvane-core/kit/siphash.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart {

namespace {

constexpr kit::Color kPalette[8] = {{255, 152, 0, 255},  {0, 200, 220, 255},   {220, 80, 200, 255},
                                    {160, 210, 60, 255}, {120, 120, 255, 255}, {255, 120, 120, 255},
                                    {60, 180, 170, 255}, {230, 200, 60, 255}};

std::string trimmed_upper(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(" \t\r\n");
  return kit::to_upper(s.substr(a, b - a + 1));
}

// The overlay's time -> close map, rebuilt when its series changed (the forming bar included).
const OverlayValues& overlay_values(ChartStudies& ss, const ComparisonOverlay& o, market::Timeframe tf) {
  // The counter is read on its own first, so an unchanged series costs one short lock and no
  // copying.
  std::uint64_t changes;
  {
    std::lock_guard lock(o.series->mutex);
    changes = o.series->series.change_count;
  }
  // Keyed by the series itself: symbol and timeframe, and its change counter.
  const OverlayCacheKey key{o.symbol, market::timeframe_label(tf)};
  auto it = ss.overlay_value_cache.find(key);
  if (it != ss.overlay_value_cache.end() && it->second.change_count == changes && it->second.values) return it->second;
  auto map = std::make_shared<std::unordered_map<std::int64_t, float>>();
  {
    std::lock_guard lock(o.series->mutex);
    const market::CandleSeries& s = o.series->series;
    // Times and closes are paired up to the shorter of the two; when a time occurs twice, the
    // later close wins.
    const std::size_t n = std::min(s.time.size(), s.close.size());
    map->reserve(n);
    for (std::size_t k = 0; k < n; ++k) (*map)[s.time[k]] = s.close[k];
    // Read again under the same lock as the copy, because the series may have moved on since the
    // first read; the stored count must describe exactly the data in the map.
    changes = s.change_count;
  }
  // Drops the symbol's older entries, whatever their timeframe, so the cache holds one map per
  // symbol.
  std::erase_if(ss.overlay_value_cache, [&](const auto& e) { return e.first.first == o.symbol; });
  return ss.overlay_value_cache[key] = OverlayValues{changes, std::move(map)};
}

}  // namespace

// The mask turns the hash into an index from 0 to 7, so it must change along with the palette's
// size. The same symbol gets the same colour on every chart.
kit::Color overlay_color(std::string_view symbol) { return kPalette[kit::siphash13_str(symbol) & 7]; }

bool overlay_keeps_own_prices(std::string_view chart_symbol, std::string_view overlay_symbol) {
  auto a = split_venue_symbol(chart_symbol), b = split_venue_symbol(overlay_symbol);
  if (!a || !b || *a != *b) return false;
  // Symbols that differ only in case or outer spaces are the same symbol, not another venue, and
  // give false.
  return trimmed_upper(chart_symbol) != trimmed_upper(overlay_symbol);
}

OverlayAnchor overlay_anchor(std::span<const std::int64_t> times, std::span<const float> closes,
                             const std::unordered_map<std::int64_t, float>& values) {
  OverlayAnchor a;
  if (times.empty()) return a;
  std::int64_t anchor_time = times.front();
  if (!values.empty())
    for (std::int64_t t : times)
      if (values.contains(t)) {
        anchor_time = t;
        break;
      }
  // The binary search needs times in ascending order. With times 10, 20, 30 and overlay values at
  // 20 and 30, the anchor is 20 and the index 1.
  a.index = static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), anchor_time) - times.begin());
  a.main_close = a.index < closes.size() ? closes[a.index] : 1.0f;
  auto it = values.find(anchor_time);
  a.overlay_value = it != values.end() ? it->second : 1.0f;
  return a;
}

std::vector<float> spread_label_ys(std::vector<float> ys) {
  std::sort(ys.begin(), ys.end());
  // Each y is compared with its neighbour after that one has moved, so a push carries on down the
  // list: 100, 105, 110 become 100, 120, 140.
  for (std::size_t i = 1; i < ys.size(); ++i)
    if (ys[i] < ys[i - 1] + 20.0f) ys[i] = ys[i - 1] + 20.0f;
  return ys;
}

void prepare_comparison_overlays(ChartViewState& st) {
  st.overlay_count = st.studies.overlays.size();
  st.compare_line_mode = std::any_of(st.studies.overlays.begin(), st.studies.overlays.end(),
                                     [](const ComparisonOverlay& o) { return !o.line_over_chart; });
}

void draw_comparison_overlays(PanelFrame& f) {
  ChartStudies& ss = f.st.studies;
  if (ss.overlays.empty() || f.series.empty()) return;
  const ChartViewport& v = f.st.viewport;
  const Rect& p = f.layout.plot;
  const std::uint64_t end = renderer::visible_end(v, f.series.size());
  struct Label {
    std::string text;
    float y;
    kit::Color color;
  };
  std::vector<Label> labels;
  f.dl->PushClipRect(ImVec2(p.left, p.top), ImVec2(p.right, p.top + price_height(v)), true);
  for (const ComparisonOverlay& o : ss.overlays) {
    if (!o.series) continue;
    std::int64_t last_time = std::numeric_limits<std::int64_t>::min();
    std::optional<float> last_close;
    {
      // This scope must end before overlay_values is called, as that takes the same mutex.
      std::lock_guard lock(o.series->mutex);
      const market::CandleSeries& s = o.series->series;
      if (!s.time.empty()) last_time = s.time.back();
      if (!s.close.empty()) last_close = s.close.back();
    }
    const OverlayValues& ov = overlay_values(ss, o, f.st.timeframe);
    const OverlayAnchor a = overlay_anchor(f.series.time, f.series.close, *ov.values);
    // A zero overlay close would divide by zero, and a zero chart close would flatten the line to
    // 0, so the overlay gets neither line nor label.
    if (a.main_close == 0.0f || a.overlay_value == 0.0f) continue;
    const bool own = overlay_keeps_own_prices(f.st.symbol, o.symbol);
    // With an anchor of 50 for the overlay and 200 for the chart, a close of 55 plots at 55 / 50 *
    // 200 = 220: both stand 10% above their anchor.
    auto plotted = [&](float x) { return own ? x : x / a.overlay_value * a.main_close; };
    const kit::Color c = overlay_color(o.symbol);
    // Kept between calls to reuse its storage, hence the clear before each overlay.
    thread_local std::vector<ImVec2> run;
    run.clear();
    auto flush = [&] {
      if (run.size() >= 2) f.dl->AddPolyline(run.data(), static_cast<int>(run.size()), col(c), 0, 2.0f);
      run.clear();
    };
    for (std::uint64_t i = v.first_index; i < end; ++i) {
      const std::int64_t t = f.series.time[i];
      std::optional<float> value;
      // Bars newer than the overlay's last candle repeat its last close, so the line runs on level
      // to the newest bar. A bar missing earlier breaks the line instead.
      if (t > last_time) {
        value = last_close;
      } else if (auto it = ov.values->find(t); it != ov.values->end()) {
        value = it->second;
      }
      if (!value) {
        flush();
        continue;
      }
      run.emplace_back(bar_center_x(v, static_cast<double>(i), p.left), price_to_y(v, plotted(*value), p.top));
    }
    flush();
    if (last_close) {
      const float y = price_to_y(v, plotted(*last_close), p.top);
      // The label sits at the scaled height but shows the overlay's real price, and is left out
      // when that height is outside the plot.
      if (y > p.top && y < p.bottom)
        labels.push_back({fmt::format("{} {}", o.symbol, format_price(*last_close)), y, c});
    }
  }
  f.dl->PopClipRect();
  std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.y < b.y; });
  std::vector<float> ys;
  for (const Label& l : labels) ys.push_back(l.y);
  // Labels were sorted by y just before, and spreading keeps that order, so ys[i] still belongs to
  // labels[i].
  ys = spread_label_ys(std::move(ys));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const float w = std::max(6.2f * static_cast<float>(labels[i].text.size()) + 8.0f, 56.0f);
    // The box is 18 points high and centred on y; the limit keeps its lower edge 1 point above the
    // plot's bottom.
    const float top = std::min(ys[i], p.bottom - 10.0f) - 9.0f;
    f.dl->AddRectFilled(ImVec2(p.right + 1.0f, top), ImVec2(p.right + 1.0f + w, top + 18.0f), col(labels[i].color),
                        3.0f);
    draw_text_anchored(f.dl, 8.5f, p.right + 1.0f + w / 2.0f, top + 9.0f, IM_COL32_WHITE, labels[i].text, 0.5f, 0.5f);
  }
}

}  // namespace korvane::chart
