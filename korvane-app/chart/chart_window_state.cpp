#include "korvane-app/chart/chart_window_state.h"

#include <algorithm>

#include "korvane-app/chart/viewport.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {

std::uint64_t fingerprint(const ChartWindowState& s) { return state::drawings_content_hash(s.drawings.shapes); }

}  // namespace

ChartWindowState new_chart_window_state() { return new_chart_window_state_for_symbol("BTC"); }

ChartWindowState new_chart_window_state_for_symbol(std::string symbol) {
  ChartWindowState s;
  s.view.symbol = std::move(symbol);
  s.view.heatmap_auto_fit = true;
  s.drawings_hash = fingerprint(s);
  return s;
}

state::PersistedChartState chart_state_to_persisted(const ChartWindowState& s) {
  const ChartViewState& v = s.view;
  state::PersistedChartState p;
  p.symbol = v.symbol;
  p.timeframe = v.timeframe;
  p.chart_type = static_cast<chart_types::ChartType>(v.chart_type);
  p.renko_params = s.renko_params;
  p.indicators = v.layout.indicators;
  p.indicator_panes = v.layout.indicator_panes;
  p.next_indicator_id = v.layout.next_indicator_id;
  p.next_indicator_pane_id = v.layout.next_pane_id;
  p.osc_pane_h = v.pane_ui.osc_pane_h;
  p.active_template_name = v.layout.active_template_name;
  p.drawings = s.drawings.shapes;
  p.drawings_timestamps = drawing::shape_timestamps_sorted(s.drawings);
  p.drawings_per_symbol =
      drawing::store_for_save(s.drawings_per_symbol, v.symbol, drawing::drawing_snapshot_from_state(s.drawings));
  p.drawings_edited_at_ms = kit::saturating_cast<std::int64_t>(s.drawings_edited_at_ms);
  p.link_group = v.link_group;
  p.sync_options = v.sync_options;
  p.show_price_line = v.show_price_line;
  p.show_price_label = v.show_price_label;
  p.show_grid = v.show_grid;
  p.show_legend = s.show_legend;
  p.show_crosshair = v.show_crosshair;
  p.show_x_axis = v.show_x_axis;
  p.show_y_axis = v.show_y_axis;
  p.show_trade_history = s.show_trade_history;
  p.show_volume = v.viewport.volume_overlay;
  p.auto_scroll = v.auto_scroll;
  p.auto_scale = v.viewport.auto_scale;
  p.visible_count = v.viewport.visible_count;
  p.vol_pane_h = v.vol_pane_h;
  p.footprint_settings = s.footprint_settings;
  p.footprint_tick_size = s.footprint_tick_size;
  p.vpvr_enabled = s.vpvr_enabled;
  p.vpvr_settings = s.vpvr_settings;
  p.vpvr_show_advanced = s.vpvr_show_advanced;
  p.heatmap_settings = s.heatmap_settings;
  p.sweep_settings = s.sweep_settings;
  p.sweep_show = s.sweep_show;
  p.tpo_enabled = s.tpo_enabled;
  p.tpo_settings = s.tpo_settings;
  p.tpo_show_advanced = s.tpo_show_advanced;
  p.settings_tab = s.settings_tab;
  p.fp_settings_sub_tab = s.fp_settings_sub_tab;
  p.vpvr_settings_sub_tab = s.vpvr_settings_sub_tab;
  p.heatmap_settings_sub_tab = s.heatmap_settings_sub_tab;
  p.tpo_settings_sub_tab = s.tpo_settings_sub_tab;
  p.indicator_tab = s.indicator_tab;
  p.indicator_settings_tab = s.indicator_settings_tab;
  p.custom_timeframes = v.custom_timeframes;
  return p;
}

void apply_persisted_chart_state(ChartWindowState& s, state::PersistedChartState r) {
  ChartViewState& v = s.view;
  v.symbol = std::move(r.symbol);
  v.timeframe = r.timeframe;
  v.chart_type = static_cast<std::uint8_t>(r.chart_type);
  s.renko_params = r.renko_params;

  v.layout.indicators = std::move(r.indicators);
  v.layout.indicator_panes = std::move(r.indicator_panes);
  v.layout.next_indicator_id = r.next_indicator_id;
  v.layout.next_pane_id = r.next_indicator_pane_id;
  v.pane_ui.osc_pane_h = r.osc_pane_h;
  v.layout.active_template_name = std::move(r.active_template_name);

  s.drawings.shapes = std::move(r.drawings);
  drawing::mark_drawings_changed(s.drawings);
  // A later pair for the same shape replaces an earlier one.
  s.drawings.shape_timestamps.clear();
  for (auto& pair : r.drawings_timestamps) s.drawings.shape_timestamps[pair.first] = std::move(pair.second);
  s.drawings_per_symbol = drawing::store_on_load(std::move(r.drawings_per_symbol), v.symbol,
                                                 drawing::drawing_snapshot_from_state(s.drawings));
  // The lock and hide sets of the symbol on screen travel in its per-symbol entry.
  if (const drawing::DrawingSnapshot* mine = s.drawings_per_symbol.find(v.symbol)) {
    s.drawings.locked_ids = {mine->locked_ids.begin(), mine->locked_ids.end()};
    s.drawings.hidden_ids = {mine->hidden_ids.begin(), mine->hidden_ids.end()};
  }
  s.drawings_changed = true;
  s.drawings_edited_at_ms = static_cast<double>(r.drawings_edited_at_ms);
  s.drawings_hash = fingerprint(s);

  v.link_group = r.link_group;
  v.sync_options = r.sync_options;
  v.show_price_line = r.show_price_line;
  v.show_price_label = r.show_price_label;
  v.show_grid = r.show_grid;
  s.show_legend = r.show_legend;
  v.show_crosshair = r.show_crosshair;
  s.show_trade_history = r.show_trade_history;
  v.show_x_axis = true;
  v.show_y_axis = true;
  v.viewport.volume_overlay = r.show_volume;
  v.auto_scroll = r.auto_scroll;
  v.viewport.auto_scale = r.auto_scale;
  // The stored count only says "the view was sized": the count follows the current width.
  if (r.visible_count != 0) {
    v.viewport.visible_count = visible_count_for(v.viewport.width, v.viewport.bar_spacing);
    set_scroll_position(v.viewport, renderer::viewport_position(v.viewport));
  }

  v.vol_pane_h = r.vol_pane_h;
  s.footprint_settings = r.footprint_settings;
  s.footprint_tick_size = r.footprint_tick_size;
  s.vpvr_enabled = r.vpvr_enabled;
  s.vpvr_settings = r.vpvr_settings;
  s.vpvr_show_advanced = r.vpvr_show_advanced;
  s.heatmap_settings = r.heatmap_settings;
  s.sweep_settings = r.sweep_settings;
  s.sweep_show = r.sweep_show;
  s.tpo_enabled = r.tpo_enabled;
  s.tpo_settings = r.tpo_settings;
  s.tpo_show_advanced = r.tpo_show_advanced;
  s.settings_tab = r.settings_tab;
  s.fp_settings_sub_tab = r.fp_settings_sub_tab;
  s.vpvr_settings_sub_tab = r.vpvr_settings_sub_tab;
  s.heatmap_settings_sub_tab = r.heatmap_settings_sub_tab;
  s.tpo_settings_sub_tab = r.tpo_settings_sub_tab;
  s.indicator_tab = r.indicator_tab;
  s.indicator_settings_tab = r.indicator_settings_tab;
  v.custom_timeframes = std::move(r.custom_timeframes);

  // The series is not switched here: the frame update loads what the chart now needs.
  v.series_identity.reset();
  v.initial_fit_done = false;
  s.load_in_flight = false;
  s.history_low_ms.reset();
  s.reload_requested = true;
}

ChartWindowState copy_chart_settings_state(const ChartWindowState& src) {
  ChartWindowState s = new_chart_window_state_for_symbol(src.view.symbol);
  ChartViewState& v = s.view;
  const ChartViewState& o = src.view;
  v.timeframe = o.timeframe;
  v.chart_type = o.chart_type;
  s.renko_params = src.renko_params;
  v.custom_timeframes = o.custom_timeframes;
  v.viewport = o.viewport;
  v.layout = o.layout;
  v.pane_ui.osc_pane_h = o.pane_ui.osc_pane_h;
  s.drawings.shapes = src.drawings.shapes;
  drawing::mark_drawings_changed(s.drawings);
  v.link_group = o.link_group;
  v.sync_options = o.sync_options;
  v.show_price_line = o.show_price_line;
  v.show_price_label = o.show_price_label;
  v.show_grid = o.show_grid;
  s.show_legend = src.show_legend;
  v.show_crosshair = o.show_crosshair;
  v.show_x_axis = o.show_x_axis;
  v.show_y_axis = o.show_y_axis;
  s.show_trade_history = src.show_trade_history;
  v.vol_pane_h = o.vol_pane_h;
  s.footprint_settings = src.footprint_settings;
  s.footprint_tick_size = src.footprint_tick_size;
  s.vpvr_enabled = src.vpvr_enabled;
  s.vpvr_settings = src.vpvr_settings;
  s.vpvr_show_advanced = src.vpvr_show_advanced;
  s.heatmap_settings = src.heatmap_settings;
  s.tpo_enabled = src.tpo_enabled;
  s.tpo_settings = src.tpo_settings;
  s.tpo_show_advanced = src.tpo_show_advanced;
  s.settings_tab = src.settings_tab;
  s.fp_settings_sub_tab = src.fp_settings_sub_tab;
  s.vpvr_settings_sub_tab = src.vpvr_settings_sub_tab;
  s.heatmap_settings_sub_tab = src.heatmap_settings_sub_tab;
  s.tpo_settings_sub_tab = src.tpo_settings_sub_tab;
  s.indicator_tab = src.indicator_tab;
  s.indicator_settings_tab = src.indicator_settings_tab;
  return s;
}

bool stamp_drawings_edit(ChartWindowState& s, std::int64_t now_unix_ms) {
  if (!s.drawings_changed) return false;
  s.drawings_changed = false;
  const std::uint64_t h = fingerprint(s);
  if (h == s.drawings_hash) return false;
  s.drawings_hash = h;
  s.drawings_edited_at_ms = static_cast<double>(now_unix_ms);
  return true;
}

}  // namespace korvane::chart
