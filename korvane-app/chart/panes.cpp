/*
 * Keeps a chart's indicators and their sub-panes consistent, and turns indicator values into lines
 * on screen. sync_indicator_panes is the central step: it repairs the links between the two lists,
 * rebuilds the pane list and stores the total height in the UI state, and apply_indicator_layout
 * ends with it. The drawing half splits a value column into unbroken runs and paints each one.
 */
#include "korvane-app/chart/panes.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korvane-app/chart/viewport.h"

namespace korvane::chart {

namespace {

// Stops at the largest value instead of wrapping to 0, so a next id never falls below the ids in
// use.
std::uint32_t plus_one(std::uint32_t x) { return x == std::numeric_limits<std::uint32_t>::max() ? x : x + 1; }

}  // namespace

float sync_indicator_panes(IndicatorLayout& l, PaneUi& ui) {
  for (auto& ind : l.indicators)
    if (!ind.in_pane) ind.pane_id.reset();
  // osc_pane_h holds the total from the previous sync, so this default is that total or 118,
  // whichever is larger.
  const float default_h = ui.osc_pane_h > 118.0f ? ui.osc_pane_h : 118.0f;
  const bool any_in_pane = std::any_of(l.indicators.begin(), l.indicators.end(), [](auto& i) { return i.in_pane; });
  if (any_in_pane && l.indicator_panes.empty()) {
    std::uint32_t id = l.next_pane_id == 0 ? 1 : l.next_pane_id;
    l.indicator_panes.push_back({id, default_h});
    l.next_pane_id = plus_one(id);
  }
  // In-pane indicators without an id join the first pane, which the step above has created if
  // there was none.
  if (!l.indicator_panes.empty())
    for (auto& ind : l.indicators)
      if (ind.in_pane && !ind.pane_id) ind.pane_id = l.indicator_panes.front().id;
  // Distinct pane ids in the order the indicators first use them; this becomes the pane order.
  // Indicators in panes 3, 1, 3 give panes 3, 1.
  std::vector<std::uint32_t> used;
  for (const auto& ind : l.indicators)
    if (ind.in_pane && ind.pane_id && std::find(used.begin(), used.end(), *ind.pane_id) == used.end())
      used.push_back(*ind.pane_id);
  for (std::uint32_t id : used) l.next_pane_id = std::max(l.next_pane_id, plus_one(id));
  // Rebuilding from the used ids drops unused panes and keeps the height of the others. An id
  // without a pane gets one of default height.
  std::vector<IndicatorPaneState> panes;
  for (std::uint32_t id : used) {
    auto it = std::find_if(l.indicator_panes.begin(), l.indicator_panes.end(), [&](auto& p) { return p.id == id; });
    panes.push_back({id, it != l.indicator_panes.end() ? it->height : default_h});
  }
  l.indicator_panes = std::move(panes);
  if (l.indicator_panes.empty()) {
    ui.selected_pane.reset();
  } else if (!ui.selected_pane || std::none_of(l.indicator_panes.begin(), l.indicator_panes.end(),
                                               [&](auto& p) { return p.id == *ui.selected_pane; })) {
    ui.selected_pane = l.indicator_panes.front().id;
  }
  float total = 0;
  for (const auto& p : l.indicator_panes) total += p.height;
  ui.osc_pane_h = total;
  return total;
}

void apply_indicator_layout(IndicatorLayout& l, PaneUi& ui, const IndicatorLayout& from) {
  l.indicators = from.indicators;
  l.indicator_panes = from.indicator_panes;
  std::uint32_t max_ind = 0, max_pane = 0;
  for (const auto& i : l.indicators) max_ind = std::max(max_ind, plus_one(i.id));
  for (const auto& p : l.indicator_panes) max_pane = std::max(max_pane, plus_one(p.id));
  // The next id must lie above every copied one: ids 2 and 5 with a stored next id of 4 give 6.
  l.next_indicator_id =
      l.indicators.empty() ? std::max(from.next_indicator_id, 1u) : std::max(from.next_indicator_id, max_ind);
  l.next_pane_id = l.indicator_panes.empty() ? std::max(from.next_pane_id, 1u) : std::max(from.next_pane_id, max_pane);
  l.active_template_name = from.active_template_name;
  // The open settings referred to an indicator of the replaced list.
  ui.settings_indicator.reset();
  sync_indicator_panes(l, ui);
}

// The id counters count too, so layouts with the same indicators but different next ids are
// unequal. Panes are compared in order, with exact heights.
bool indicator_list_eq(const IndicatorLayout& a, const IndicatorLayout& b) {
  if (a.next_indicator_id != b.next_indicator_id || a.next_pane_id != b.next_pane_id ||
      a.active_template_name != b.active_template_name || a.indicators != b.indicators ||
      a.indicator_panes.size() != b.indicator_panes.size())
    return false;
  for (std::size_t i = 0; i < a.indicator_panes.size(); ++i)
    if (a.indicator_panes[i].id != b.indicator_panes[i].id ||
        a.indicator_panes[i].height != b.indicator_panes[i].height)
      return false;
  return true;
}

std::vector<OverlayLegendEntry> overlay_indicator_legend_entries(
    std::span<const state::ChartIndicator> list,
    const std::function<std::string(const state::ChartIndicator&)>& label) {
  std::vector<OverlayLegendEntry> out;
  for (const auto& ind : list)
    if (ind.visible && !ind.in_pane) out.push_back({label ? label(ind) : std::string(), ind.id, ind.color});
  return out;
}

std::vector<std::vector<Point>> indicator_polyline_runs(std::span<const float> values,
                                                        std::span<const std::int64_t> times, const ChartViewport& v,
                                                        float left, float top, std::uint64_t first, std::uint64_t last,
                                                        std::int64_t gap_ms) {
  std::vector<std::vector<Point>> runs;
  std::vector<Point> run;
  auto flush = [&] {
    if (run.size() >= 2) runs.push_back(run);
    run.clear();
  };
  // Caps the range at the shorter column, so both can be indexed by i.
  last = std::min<std::uint64_t>({last, values.size(), times.size()});
  for (std::uint64_t i = first; i < last; ++i) {
    if (std::isnan(values[i])) {
      flush();
      continue;
    }
    // A gap only splits the line: the bar after it starts the next run, whereas a NaN bar belongs
    // to none.
    if (!run.empty() && i > first && times[i] - times[i - 1] > gap_ms) flush();
    run.push_back({bar_center_x(v, static_cast<double>(i), left), price_to_y(v, values[i], top)});
  }
  // The last run has no break after it to close it.
  flush();
  return runs;
}

void indicator_polylines(ImDrawList* dl, std::span<const float> values, std::span<const std::int64_t> times,
                         const ChartViewport& v, float left, float top, std::uint64_t first, std::uint64_t last,
                         std::int64_t gap_ms, const Stroke& stroke) {
  // Kept between calls so that its memory is reused from run to run.
  thread_local std::vector<ImVec2> scratch;
  for (const auto& run : indicator_polyline_runs(values, times, v, left, top, first, last, gap_ms)) {
    scratch.clear();
    for (const Point& p : run) scratch.emplace_back(p.x, p.y);
    paint_glow_line(dl, scratch, stroke);
  }
}

std::int64_t line_gap_limit_ms(market::Timeframe tf) {
  // Bars of 60,000 ms give 180,000, so the 30-minute floor applies; bars of 3,600,000 ms give
  // 10,800,000.
  return std::max<std::int64_t>(3 * market::timeframe_duration_ms(tf), 1'800'000);
}

}  // namespace korvane::chart
