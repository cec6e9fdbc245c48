/*
 * Builds chart window states, converts them to and from the record that gets saved, and notices
 * drawing edits by content hash. Saving goes through persisted_chart_form, which keeps the last
 * record and calls chart_state_to_persisted again only when form_holds finds a difference. Loading
 * goes through apply_persisted_chart_state, which overwrites a live state and raises
 * reload_requested instead of loading bars itself. Both directions share the drawing stamps, while
 * drawings_hash is the baseline that stamp_drawings_edit compares against.
 */
#include "korvane-app/chart/chart_window_state.h"

#include <algorithm>

#include "korvane-app/chart/viewport.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::chart {

namespace {

// Covers the shapes alone, so a change to timestamps, locks or hidden ids does not count as an
// edit.
std::uint64_t fingerprint(const ChartWindowState& s) { return state::drawings_content_hash(s.drawings.shapes); }

}  // namespace

ChartWindowState new_chart_window_state() { return new_chart_window_state_for_symbol("BTC"); }

ChartWindowState new_chart_window_state_for_symbol(std::string symbol) {
  ChartWindowState s;
  s.view.symbol = std::move(symbol);
  // set_chart_type turns this on when a chart enters the heatmap, but a restored record writes its
  // type directly and skips that call.
  s.view.heatmap_auto_fit = true;
  s.drawings_hash = fingerprint(s);
  return s;
}

void release_footprint(ChartWindowState& s) {
  ChartDataState& c = s.data;
  c.footprint.reset();
  c.footprint_progress.reset();
  c.footprint_loading = false;
  c.footprint_exhausted = false;
  c.footprint_older_requested = false;
  c.footprint_cursor.reset();
  c.footprint_status.reset();
}

// Picking the current type again returns early and keeps the loaded footprint; a real change drops
// both the data and the view's cache of it.
void set_chart_window_type(ChartWindowState& s, std::uint8_t type) {
  if (s.view.chart_type == type) return;
  release_footprint(s);
  s.view.studies.footprint_cache.clear();
  set_chart_type(s.view, type);
}

state::PersistedChartState chart_state_to_persisted(const ChartWindowState& s) {
  const ChartViewState& v = s.view;
  state::PersistedChartState p;
  // Assigning through the base reference copies just the saved slice; the remaining fields are
  // filled one by one below.
  static_cast<state::ChartViewRecord&>(p) = v;
  static_cast<state::ChartSettingsRecord&>(p) = s;
  p.osc_pane_h = v.pane_ui.osc_pane_h;
  p.drawings = s.drawings.shapes;
  p.drawings_timestamps = drawing::shape_timestamps_sorted(s.drawings);
  p.drawings_per_symbol =
      drawing::store_for_save(s.drawings_per_symbol, v.symbol, drawing::drawing_snapshot_from_state(s.drawings));
  p.drawings_edited_at_ms = kit::saturating_cast<std::int64_t>(s.drawings_edited_at_ms);
  p.show_volume = v.viewport.volume_overlay;
  p.auto_scale = v.viewport.auto_scale;
  p.visible_count = v.viewport.visible_count;
  p.kept = state::kept_for_save(s.stored_kept, s.kept_drawings.get(), v.symbol);
  return p;
}

namespace {

bool form_holds(const ChartWindowState& s, const PersistedChartForm& f) {
  const ChartViewState& v = s.view;
  const state::PersistedChartState& p = *f.record;
  // Stamps and small sets first; the records compare field by field (a NaN makes them differ).
  // A state never stamped has had no drawings put in it through the marking paths.
  const bool unstamped_empty =
      f.drawings_stamp != 0 || (s.drawings.shapes.empty() && s.drawings.shape_timestamps.empty());
  // Equal stamps stand in for comparing the drawings themselves, but a stamp of 0 vouches only for
  // an empty state: with two shapes present and both stamps 0, unstamped_empty is false and the
  // record is rebuilt. The kept drawings compare by pointer, so a new object forces a rebuild even
  // with equal content.
  return f.drawings_stamp == s.drawings.stamp && f.store_stamp == s.drawings_per_symbol.stamp() && unstamped_empty &&
         (f.store_stamp != 0 || s.drawings_per_symbol.empty()) && p.show_volume == v.viewport.volume_overlay &&
         p.auto_scale == v.viewport.auto_scale && p.visible_count == v.viewport.visible_count &&
         p.osc_pane_h == v.pane_ui.osc_pane_h &&
         p.drawings_edited_at_ms == kit::saturating_cast<std::int64_t>(s.drawings_edited_at_ms) &&
         f.locked_ids == s.drawings.locked_ids && f.hidden_ids == s.drawings.hidden_ids &&
         f.stored_kept == s.stored_kept && f.kept_drawings == s.kept_drawings &&
         static_cast<const state::ChartViewRecord&>(p) == static_cast<const state::ChartViewRecord&>(v) &&
         static_cast<const state::ChartSettingsRecord&>(p) == static_cast<const state::ChartSettingsRecord&>(s);
}

}  // namespace

std::shared_ptr<const state::PersistedChartState> persisted_chart_form(const ChartWindowState& s) {
  PersistedChartForm& f = s.persisted_form;
  if (f.record && form_holds(s, f)) return f.record;
  // A rebuild makes a new object, so a caller still holding the previous record keeps it
  // unchanged. The stamps and sets below must be refreshed with it, since form_holds judges the
  // record by them.
  f.record = std::make_shared<const state::PersistedChartState>(chart_state_to_persisted(s));
  f.drawings_stamp = s.drawings.stamp;
  f.store_stamp = s.drawings_per_symbol.stamp();
  f.locked_ids = s.drawings.locked_ids;
  f.hidden_ids = s.drawings.hidden_ids;
  f.stored_kept = s.stored_kept;
  f.kept_drawings = s.kept_drawings;
  return f.record;
}

void apply_persisted_chart_state(ChartWindowState& s, state::PersistedChartState r) {
  ChartViewState& v = s.view;
  // Moves only the base part out of r, whose other fields are still read below. From here v.symbol
  // is the restored symbol, which the per-symbol lookups further down depend on.
  static_cast<state::ChartViewRecord&>(v) = std::move(static_cast<state::ChartViewRecord&>(r));
  static_cast<state::ChartSettingsRecord&>(s) = std::move(static_cast<state::ChartSettingsRecord&>(r));
  // Axes hidden in a saved chart come back shown.
  v.show_x_axis = true;
  v.show_y_axis = true;
  v.pane_ui.osc_pane_h = r.osc_pane_h;

  s.drawings.shapes = std::move(r.drawings);
  // form_holds sees replaced shapes only through the stamp.
  drawing::mark_drawings_changed(s.drawings);
  // A later pair for the same shape replaces an earlier one.
  s.drawings.shape_timestamps.clear();
  s.drawings.shape_timestamps.reserve(r.drawings_timestamps.size());
  for (auto& pair : r.drawings_timestamps) s.drawings.shape_timestamps[pair.first] = std::move(pair.second);
  s.drawings_per_symbol = drawing::store_on_load(std::move(r.drawings_per_symbol), v.symbol, s.drawings);
  // The lock and hide sets of the symbol on screen travel in its per-symbol entry.
  if (const drawing::DrawingSnapshot* mine = s.drawings_per_symbol.find(v.symbol)) {
    s.drawings.locked_ids = {mine->locked_ids.begin(), mine->locked_ids.end()};
    s.drawings.hidden_ids = {mine->hidden_ids.begin(), mine->hidden_ids.end()};
  }
  // The restored drawings are the baseline of the edit detector: no edit is pending.
  s.drawings_changed = false;
  s.drawings_edited_at_ms = static_cast<double>(r.drawings_edited_at_ms);
  // A record without a hash gets one from the shapes restored above, so this has to come after
  // them.
  s.drawings_hash = r.drawings_hash ? *r.drawings_hash : fingerprint(s);

  v.viewport.volume_overlay = r.show_volume;
  v.viewport.auto_scale = r.auto_scale;
  auto kept = state::split_kept_drawings(r.kept, v.symbol);
  s.stored_kept = std::move(kept.rest);
  s.kept_drawings = std::move(kept.drawings);
  // The stored count only says "the view was sized": the count follows the current width.
  if (r.visible_count != 0) {
    // A stored count of 200, say, is not restored as 200; it is worked out again from the width
    // and spacing. The position is then applied again under the new count.
    v.viewport.visible_count = visible_count_for(v.viewport.width, v.viewport.bar_spacing);
    set_scroll_position(v.viewport, renderer::viewport_position(v.viewport));
  }

  // The series is not switched here: the frame update loads what the chart now needs.
  v.series_identity.reset();
  v.initial_fit_done = false;
  // Load progress belonged to the state being replaced, so it is forgotten before the reload is
  // requested.
  s.load_in_flight = false;
  s.history_low_ms.reset();
  s.reload_requested = true;
}

// Starts from a fresh window, so pointer state, caches, loaded data, the per-symbol store and the
// lock and hide sets stay behind. The hash remains that of an empty list, not of the copied
// shapes.
ChartWindowState copy_chart_settings_state(const ChartWindowState& src) {
  ChartWindowState s = new_chart_window_state_for_symbol(src.view.symbol);
  ChartViewState& v = s.view;
  static_cast<state::ChartViewRecord&>(v) = src.view;
  static_cast<state::ChartSettingsRecord&>(s) = src;
  // A copy follows the newest bar and starts without sweep markers.
  v.auto_scroll = state::ChartViewRecord{}.auto_scroll;
  s.sweep_settings = {};
  s.sweep_show = state::ChartSettingsRecord{}.sweep_show;
  v.viewport = src.view.viewport;
  v.pane_ui.osc_pane_h = src.view.pane_ui.osc_pane_h;
  s.drawings.shapes = src.drawings.shapes;
  drawing::mark_drawings_changed(s.drawings);
  return s;
}

// The flag is a cheap gate and the hash decides: a drawing added and deleted again between two
// calls gives the old hash, so the edit time stays and the result is false.
bool stamp_drawings_edit(ChartWindowState& s, std::int64_t now_unix_ms) {
  if (!s.drawings_changed) return false;
  // Cleared before the comparison, so a change that cancelled itself out is not hashed again on
  // the next call.
  s.drawings_changed = false;
  const std::uint64_t h = fingerprint(s);
  if (h == s.drawings_hash) return false;
  s.drawings_hash = h;
  s.drawings_edited_at_ms = static_cast<double>(now_unix_ms);
  return true;
}

}  // namespace korvane::chart
