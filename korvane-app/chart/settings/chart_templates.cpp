/*
 * Copies a chart's setup into a template and puts a template back on a chart, driven by the
 * requests that the menus leave in w.menus. resolve_template_menu_choice turns a menu position
 * into an id, and take_template_requests later looks that id up in the list as it is then. Saving
 * goes through capture_chart_template and applying through apply_chart_template, which gives panes
 * and indicators new ids. Changes made to the list here also raise store.revision.
 */
#include "korvane-app/chart/settings/chart_templates.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <map>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/panes.h"
#include "korvane-app/drawing/anchor_times.h"
#include "korvane-app/ui/theme_record.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::settings {

namespace {

// Used for a pane that an indicator names but the template's own pane list lacks.
constexpr float kTemplatePaneHeight = 118.0f;

auto template_log() { return kit::logger("korvane_app::windows::chart_window"); }

// Returns the first match, or nothing when the template is no longer in the list. The position
// holds only until the list next changes.
std::optional<std::size_t> template_position(const ChartTemplateStore& store, const kit::Uuid& id) {
  for (std::size_t i = 0; i < store.list.size(); ++i)
    if (store.list[i].id == id) return i;
  return std::nullopt;
}

// Saves under the trimmed input, so "  Scalp  " is stored as "Scalp". A blank name saves nothing,
// yet the input is cleared all the same.
void save_template_now(ChartWindowState& w, ChartTemplateStore& store, const ui::ThemeColors& theme,
                       std::optional<kit::Uuid> overwrite_id) {
  toolbar::ChartMenusState& m = w.menus;
  // An owned string, because the input it was trimmed from is cleared on the next line.
  const std::string name(kit::trim(m.template_name_input));
  m.template_name_input.clear();
  if (name.empty()) return;
  state::IndicatorTemplate t = capture_chart_template(w, theme);
  t.name = name;
  template_log()->info(
      "template save: name={} mode={} indicators={} panes={} drawings={} tf={} chart_type={} tpo={} vpvr={}", name,
      overwrite_id ? "overwrite" : "new", t.indicators.entries.size(), t.panes.size(), t.drawings.size(),
      market::timeframe_debug_text(t.timeframe), chart_types::chart_type_name(t.chart_type), t.tpo_enabled,
      t.vpvr_enabled);
  t.id = overwrite_id ? *overwrite_id : kit::Uuid::v4();
  // If the template to overwrite has vanished meanwhile, no position is found and the capture is
  // appended as a new entry, still under the requested id.
  const std::optional<std::size_t> at = overwrite_id ? template_position(store, *overwrite_id) : std::nullopt;
  if (at) {
    // Indicators and keys this build cannot read stay with the template they came in.
    const state::IndicatorTemplate& old = store.list[*at];
    t.indicators.set_aside = old.indicators.set_aside;
    t.extra = old.extra;
  }
  ++store.revision;
  if (at)
    store.list[*at] = std::move(t);
  else
    store.list.push_back(std::move(t));
  // Takes the local name, since t has been moved into the list by now.
  w.view.layout.active_template_name = name;
}

}  // namespace

std::vector<TemplateRef> template_refs(const ChartTemplateStore& store) {
  std::vector<TemplateRef> out;
  out.reserve(store.list.size());
  for (const state::IndicatorTemplate& t : store.list) out.push_back({t.id, t.name});
  return out;
}

// The choice is spent even when it lies outside the list; in that case an earlier
// template_apply_request stays as it was.
void resolve_template_menu_choice(ChartWindowState& w, const ChartTemplateStore& store) {
  const std::optional<std::size_t> index = std::exchange(w.menus.pending_template_index, std::nullopt);
  if (index && *index < store.list.size()) w.menus.template_apply_request = store.list[*index].id;
}

// Reads the chart and changes nothing on it. Ids of panes and indicators are copied as they are,
// since apply_chart_template replaces them.
state::IndicatorTemplate capture_chart_template(const ChartWindowState& w, const ui::ThemeColors& theme) {
  state::IndicatorTemplate t;
  t.indicators.entries = w.view.layout.indicators;
  t.panes = w.view.layout.indicator_panes;
  t.timeframe = w.view.timeframe;
  t.chart_type = static_cast<chart_types::ChartType>(w.view.chart_type);
  t.renko_params = w.renko_params;
  t.tpo_enabled = w.tpo_enabled;
  t.tpo_settings = w.tpo_settings;
  t.vpvr_enabled = w.vpvr_enabled;
  t.vpvr_settings = w.vpvr_settings;
  t.footprint_settings = w.footprint_settings;
  t.heatmap_settings = w.heatmap_settings;
  // Shapes only: which drawings are hidden or locked stays with the chart.
  t.drawings = w.drawings.shapes;
  // The times are kept beside the shapes and keyed by shape id, which is how applying the template
  // puts them back.
  t.drawings_timestamps = drawing::shape_timestamps_sorted(w.drawings);
  t.chart_colors = ui::persisted_theme_from_theme(theme);
  return t;
}

// Replaces the chart's study setup in steps that depend on each other: settings first, then panes,
// then the indicators that refer to those panes. A template without colours leaves the theme
// alone, and one without drawings leaves the chart's drawings in place.
void apply_chart_template(ChartWindowState& w, const state::IndicatorTemplate& t, ui::ThemeColors& theme) {
  ChartViewState& v = w.view;
  if (t.chart_colors) {
    // Adopted as the Custom theme: its own preset decides its colours.
    const ui::ThemeColors adopted = ui::theme_from_persisted(*t.chart_colors);
    theme.live() = adopted.live();
    // Live and custom colours get the same set, so that switching to the Custom preset shows
    // exactly what was adopted.
    theme.custom_colors = adopted.live();
    theme.indicator_palette = adopted.indicator_palette;
    theme.crosshair_style = adopted.crosshair_style;
    theme.drawing_color = adopted.drawing_color;
    theme.preset = ui::ThemePreset::Custom;
  }
  // Read before the timeframe is set, because the check further down needs the old value to decide
  // whether other history must be requested.
  const market::Timeframe before = v.timeframe;
  set_chart_timeframe(v, t.timeframe);
  set_chart_window_type(w, static_cast<std::uint8_t>(t.chart_type));
  w.renko_params = t.renko_params;
  w.tpo_enabled = t.tpo_enabled;
  w.tpo_settings = t.tpo_settings;
  w.vpvr_enabled = t.vpvr_enabled;
  w.vpvr_settings = t.vpvr_settings;
  w.footprint_settings = t.footprint_settings;
  w.heatmap_settings = t.heatmap_settings;
  // These results were computed with the former settings, so they are dropped along with them.
  v.studies.tpo_profiles.reset();
  v.studies.vpvr_profile.reset();
  v.studies.heatmap_image.reset();
  if (!(before == t.timeframe)) v.history_request = true;

  // Panes in order of first use by the template's indicators, with fresh ids.
  IndicatorLayout& layout = v.layout;
  // Maps the template's pane ids to new ones. If the indicators use panes 7, 3 and 7 and
  // next_pane_id is 12, then 7 becomes 12, 3 becomes 13 and two panes result. A template pane that
  // no indicator uses is not carried over.
  std::map<std::uint32_t, std::uint32_t> new_pane_of;
  std::vector<IndicatorPaneState> panes;
  for (const state::ChartIndicator& ind : t.indicators.entries) {
    if (!ind.pane_id || new_pane_of.contains(*ind.pane_id)) continue;
    // Zero is not handed out as a pane id; a counter at zero starts from one.
    if (layout.next_pane_id == 0) layout.next_pane_id = 1;
    const std::uint32_t fresh = layout.next_pane_id++;
    float height = kTemplatePaneHeight;
    for (const IndicatorPaneState& p : t.panes)
      if (p.id == *ind.pane_id) {
        height = p.height;
        break;
      }
    new_pane_of.emplace(*ind.pane_id, fresh);
    panes.push_back({fresh, height});
  }
  std::vector<state::ChartIndicator> list;
  list.reserve(t.indicators.entries.size());
  // Iterates by value, so the new ids go into copies and the template keeps its own.
  for (state::ChartIndicator ind : t.indicators.entries) {
    if (ind.pane_id) {
      auto it = new_pane_of.find(*ind.pane_id);
      // The first loop has mapped each pane id in this list, so the empty result is only a
      // fallback.
      ind.pane_id = it == new_pane_of.end() ? std::nullopt : std::optional<std::uint32_t>(it->second);
    }
    ind.id = layout.next_indicator_id++;
    list.push_back(std::move(ind));
  }
  // Outputs and cached painting belong to the indicators being replaced, so they go before the new
  // list comes in.
  v.studies.indicator_outputs.clear();
  v.studies.indicator_paint_cache.clear();
  layout.indicators = std::move(list);
  layout.indicator_panes = std::move(panes);
  // Needs both new lists in place, as it works on the finished layout.
  sync_indicator_panes(layout, v.pane_ui);

  if (!t.drawings.empty()) {
    w.drawings.shapes = t.drawings;
    drawing::mark_drawings_changed(w.drawings);
    // The template's shapes replace the chart's rather than join them, so the times of the old
    // shapes must not remain.
    w.drawings.shape_timestamps.clear();
    for (const auto& [id, times] : t.drawings_timestamps) w.drawings.shape_timestamps[id] = times;
    w.drawings_changed = true;
    template_log()->info("template applied: chart now has {} indicators, {} panes, {} drawings",
                         layout.indicators.size(), layout.indicator_panes.size(), t.drawings.size());
  } else {
    template_log()->info("template applied: chart now has {} indicators, {} panes (no drawings in template)",
                         layout.indicators.size(), layout.indicator_panes.size());
  }
  layout.active_template_name = t.name;
}

// All requests are taken out of the menus before the first one runs, so none is carried out twice.
// An overwrite id without a save is dropped.
void take_template_requests(ChartWindowState& w, ChartTemplateStore& store, ui::ThemeColors& theme) {
  toolbar::ChartMenusState& m = w.menus;
  const bool save = std::exchange(m.template_save_requested, false);
  const std::optional<kit::Uuid> overwrite = std::exchange(m.template_overwrite_id, std::nullopt);
  const std::optional<kit::Uuid> apply = std::exchange(m.template_apply_request, std::nullopt);
  const std::optional<kit::Uuid> remove = std::exchange(m.template_delete_request, std::nullopt);
  const auto rename = std::exchange(m.template_rename_request, std::nullopt);

  // Saving comes first, so a template overwritten and applied in the same frame is applied with
  // its new content.
  if (save) save_template_now(w, store, theme, overwrite);
  if (apply)
    if (auto at = template_position(store, *apply)) {
      // A copy, so that applying does not work on a reference into the list.
      const state::IndicatorTemplate t = store.list[*at];
      template_log()->info("template apply: idx={} name={} indicators={} panes={} tf={} chart_type={}", *at, t.name,
                           t.indicators.entries.size(), t.panes.size(), market::timeframe_debug_text(t.timeframe),
                           chart_types::chart_type_name(t.chart_type));
      apply_chart_template(w, t, theme);
    }
  if (remove)
    if (auto at = template_position(store, *remove)) {
      ++store.revision;
      store.list.erase(store.list.begin() + static_cast<std::ptrdiff_t>(*at));
    }
  // Deletion has already run, so a rename of the template just deleted finds no position and is
  // dropped.
  if (rename)
    if (auto at = template_position(store, rename->first)) {
      store.list[*at].name = rename->second;
      ++store.revision;
    }
}

}  // namespace korvane::chart::settings
