#include "korvane-app/chart/chart_view_state.h"

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/viewport.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {
constexpr std::uint8_t kFootprint = 8, kHeatmap = 9;
}

void set_chart_timeframe(ChartViewState& st, market::Timeframe tf) {
  if (st.timeframe == tf) return;
  st.timeframe = tf;
  st.auto_scroll = true;
  st.viewport.auto_scale = true;
  st.initial_fit_done = false;
  if (st.chart_type == kHeatmap) {
    st.heatmap_fit_pending = true;
    st.heatmap_anchor_visible = 0;
    st.heatmap_anchor_right = 0;
  } else {
    st.viewport.bar_spacing = 8.0f;
    st.viewport.visible_count =
        kit::saturating_cast<std::uint64_t>(std::floor(std::max(st.viewport.width * 0.125f, 0.0f))) + 2;
    scroll_to_latest(st.viewport);
  }
  st.history_request = true;
}

void set_chart_type(ChartViewState& st, std::uint8_t type) {
  if (st.chart_type == type) return;
  ChartViewport& v = st.viewport;
  if (type == kHeatmap) {
    st.spacing_before_heatmap = v.bar_spacing;
    st.heatmap_auto_fit = true;
    st.heatmap_anchor_visible = 0;
    st.heatmap_anchor_right = 0;
  } else if (st.chart_type == kHeatmap) {
    // The heatmap's fit can leave a few wide bars and a right margin wider than the plot: the
    // bars would sit off screen and the price range would stay the heatmap's.
    v.bar_spacing = std::clamp(st.spacing_before_heatmap, 1.0f, 512.0f);
    v.visible_count = visible_count_for(v.width, v.bar_spacing);
    v.auto_scale = true;
    st.auto_scroll = true;
    scroll_to_latest(v);
  }
  if (type == kFootprint && v.visible_count >= 41) {
    std::uint64_t right = v.first_index + v.visible_count + (v.frac_offset > renderer::kFracEpsilon ? 1 : 0);
    right = std::min(right, v.total);
    v.visible_count = 40;
    v.first_index = right < 40 ? 0 : right - 40;
  }
  // Whatever the type, the change ends with bars in view.
  if (v.total > 0 && v.first_index >= v.total) {
    st.auto_scroll = true;
    scroll_to_latest(v);
  }
  st.chart_type = type;
}

}  // namespace korvane::chart
