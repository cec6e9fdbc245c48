/*
 * Changes the chart's indicators, studies and oscillator panes in response to what the user did in
 * the indicator modal. Requests collected while drawing arrive together in
 * apply_indicator_modal_actions, which runs them in a fixed order, so a later request sees the
 * result of an earlier one. Adding an indicator also picks or opens a pane whose value scale fits
 * it and fills in default styling for its kind. The selection is shared state: choosing an
 * indicator clears the selected study and the reverse, and a selection whose target has gone is
 * repaired before the apply step ends.
 */
#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/panes.h"

namespace korvane::chart::indicator_menu {

namespace {

using K = IndicatorKind;

// Saturates at the largest id instead of wrapping to 0, which open_new_pane reads as an unset
// counter.
std::uint32_t pane_id_after(std::uint32_t id) { return id == std::numeric_limits<std::uint32_t>::max() ? id : id + 1; }

// Falls back to the newest indicator, or to no selection when the list is empty. The settings tab
// returns to 0 because the old tab belonged to another indicator.
void select_last_indicator(ChartWindowState& w) {
  auto& list = w.view.layout.indicators;
  if (list.empty())
    w.view.studies.selected_indicator.reset();
  else
    w.view.studies.selected_indicator = list.back().id;
  w.indicator_settings_tab = 0;
}

bool has_indicator(const ChartWindowState& w, std::uint32_t id) {
  const auto& list = w.view.layout.indicators;
  return std::any_of(list.begin(), list.end(), [&](const auto& i) { return i.id == id; });
}

// A new pane at the end of the list; its height follows the first-pane rule.
std::uint32_t open_new_pane(ChartWindowState& w) {
  IndicatorLayout& l = w.view.layout;
  const std::uint32_t id = l.next_pane_id == 0 ? 1 : l.next_pane_id;
  l.next_pane_id = pane_id_after(id);
  float h = 118.0f;
  const float osc = w.view.pane_ui.osc_pane_h;
  // Only the first pane inherits the stored oscillator height, and only when that exceeds 118.
  // With 160 stored, the first pane is 160 high and a second one 118; with 90 stored, the first is
  // 118.
  if (l.indicator_panes.empty() && osc > 118.0f && osc > 1.0f) h = osc;
  l.indicator_panes.push_back({id, h});
  return id;
}

// Indicators of one class draw on one value scale: the 0-100 oscillators together, every other
// kind only with its own kind (a MACD under an RSI scale is a flat line).
std::size_t pane_scale_class(const IndicatorKind& kind) {
  // The seven kinds listed share kCount as their class, while every other kind uses its own
  // variant index. A new 0-100 oscillator must be added to the list, or it will share a pane only
  // with its own kind.
  return std::visit(
      [&](const auto& k) -> std::size_t {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Rsi> || std::is_same_v<T, K::Stoch> || std::is_same_v<T, K::StochRsi> ||
                      std::is_same_v<T, K::Mfi> || std::is_same_v<T, K::Adx> || std::is_same_v<T, K::Aroon> ||
                      std::is_same_v<T, K::Dmi>)
          return IndicatorKind::kCount;
        else
          return kind.value.index();
      },
      kind.value);
}

// A pane holding an RSI takes a Stoch but refuses a MACD. Indicators with in_pane unset are
// ignored even if they carry this pane id, and a pane without indicators takes any kind.
bool pane_takes(const IndicatorLayout& l, std::uint32_t pane, const IndicatorKind& kind) {
  const std::size_t c = pane_scale_class(kind);
  return std::none_of(l.indicators.begin(), l.indicators.end(), [&](const state::ChartIndicator& i) {
    return i.in_pane && i.pane_id == pane && pane_scale_class(i.params) != c;
  });
}

float pane_heights_sum(const IndicatorLayout& l) {
  float total = 0;
  for (const auto& p : l.indicator_panes) total += p.height;
  return total;
}

void quick_add(ChartWindowState& w, const QuickAddRequest& req) {
  IndicatorLayout& l = w.view.layout;
  IndicatorModalState& m = w.indicator_modal;
  state::ChartIndicator ind;
  ind.id = l.next_indicator_id;
  l.next_indicator_id += 1;  // wraps like the stored counter
  // A request without a factory falls back to VWAP. The kind has to be set before the width and
  // guide defaults below, which are derived from it.
  ind.params = req.make ? req.make() : K{K::Vwap{}};
  ind.visible = true;
  ind.color = req.color;
  ind.in_pane = req.in_pane;
  ind.line_width = default_line_width(ind.params);
  ind.pane_guides = default_pane_guides(ind.params);
  if (ind.in_pane) {
    // Unused panes are dropped first, so the search below works on the current pane list.
    sync_indicator_panes(l, w.view.pane_ui);
    // Pane choice in order: a separate pane if the user asked for one, then the last target pane
    // if its scale fits, then the first pane that fits, and finally a new pane.
    if (m.new_panes_separate) {
      ind.pane_id = open_new_pane(w);
      m.last_target_pane = ind.pane_id;
      w.view.pane_ui.osc_pane_h = pane_heights_sum(l);
    } else if (m.last_target_pane && pane_takes(l, *m.last_target_pane, ind.params)) {
      ind.pane_id = m.last_target_pane;
    } else if (auto p = std::find_if(l.indicator_panes.begin(), l.indicator_panes.end(),
                                     [&](const auto& pane) { return pane_takes(l, pane.id, ind.params); });
               p != l.indicator_panes.end()) {
      ind.pane_id = p->id;
    } else {
      // No pane on this indicator's scale: its own pane below the others.
      const bool first = l.indicator_panes.empty();
      ind.pane_id = open_new_pane(w);
      m.last_target_pane = ind.pane_id;
      // The stored height covers the whole oscillator area. A first pane of 160 stores 160;
      // opening a second of 118 stores 278.
      w.view.pane_ui.osc_pane_h = first ? l.indicator_panes.back().height : pane_heights_sum(l);
    }
  }
  // Appended before the panes are normalised, which drops panes no indicator uses.
  l.indicators.push_back(ind);
  sync_indicator_panes(l, w.view.pane_ui);
  w.view.studies.selected_indicator = ind.id;
  m.selected_study = kNoChartStudy;
  w.indicator_settings_tab = 0;
  m.search.clear();
  l.active_template_name.reset();
}

// Also drops the cached results keyed by this id and any selection or settings reference to it. An
// unknown id removes nothing from the list, yet the search text and active template name are still
// cleared.
void remove_indicator(ChartWindowState& w, std::uint32_t id) {
  IndicatorLayout& l = w.view.layout;
  std::erase_if(l.indicators, [&](const auto& i) { return i.id == id; });
  ChartStudies& ss = w.view.studies;
  ss.indicator_outputs.erase(id);
  ss.indicator_paint_cache.erase(id);
  ss.ob_imbalance_cache.erase(id);
  sync_indicator_panes(l, w.view.pane_ui);
  if (ss.selected_indicator == id) select_last_indicator(w);
  if (w.view.pane_ui.settings_indicator == id) w.view.pane_ui.settings_indicator.reset();
  w.indicator_modal.search.clear();
  l.active_template_name.reset();
}

// The two profile toggles do nothing on footprint and heatmap charts. The heatmap entry switches
// the chart type instead of a flag, and toggling it off leads to candlesticks, whatever type was
// shown before.
void toggle_study(ChartWindowState& w, OrderFlowEntry e) {
  const std::uint8_t type = w.view.chart_type;
  const bool profile_blocked = type == kChartTypeFootprint || type == kChartTypeHeatmap;
  switch (e) {
    case OrderFlowEntry::Vpvr:
      if (!profile_blocked) w.vpvr_enabled = !w.vpvr_enabled;
      break;
    case OrderFlowEntry::Tpo:
      if (!profile_blocked) w.tpo_enabled = !w.tpo_enabled;
      break;
    case OrderFlowEntry::L2Heatmap:
      if (type == kChartTypeHeatmap) {
        set_chart_window_type(w, kChartTypeCandlestick);
      } else {
        w.view.heatmap_fit_pending = true;
        set_chart_window_type(w, kChartTypeHeatmap);
      }
      break;
  }
}

}  // namespace

// A kind not named in a branch gets 1.8, so a new kind compiles without an entry here.
float default_line_width(const IndicatorKind& kind) {
  return std::visit(
      [](const auto& k) -> float {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Ichimoku> || std::is_same_v<T, K::Stoch> || std::is_same_v<T, K::StochRsi> ||
                      std::is_same_v<T, K::Bollinger> || std::is_same_v<T, K::Keltner> ||
                      std::is_same_v<T, K::Donchian> || std::is_same_v<T, K::Adx> || std::is_same_v<T, K::Macd> ||
                      std::is_same_v<T, K::Ppo>)
          return 1.6f;
        else if constexpr (std::is_same_v<T, K::ParabolicSar>)
          return 2.2f;
        else if constexpr (std::is_same_v<T, K::SuperTrend>)
          return 2.4f;
        else if constexpr (std::is_same_v<T, K::ObImbalance>)
          return 1.0f;
        else
          return 1.8f;
      },
      kind.value);
}

// Guide levels follow each kind's own range: RSI gets 30 and 70, while Williams %R, which runs
// from -100 to 0, gets -80 and -20. Most kinds without visible guides still carry 20 and 80 as
// levels.
state::IndicatorPaneGuides default_pane_guides(const IndicatorKind& kind) {
  state::IndicatorPaneGuides g;
  g.line_style = drawing::LineDash::Dashed;
  g.line_width = 1.0f;
  auto set = [&](bool visible, float low, float high) {
    g.visible = visible;
    g.low = low;
    g.high = high;
  };
  std::visit(
      [&](const auto& k) {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, K::Rsi>)
          set(true, 30, 70);
        else if constexpr (std::is_same_v<T, K::Stoch> || std::is_same_v<T, K::StochRsi> || std::is_same_v<T, K::Mfi>)
          set(true, 20, 80);
        else if constexpr (std::is_same_v<T, K::Cci>)
          set(true, -100, 100);
        else if constexpr (std::is_same_v<T, K::WilliamsR>)
          set(true, -80, -20);
        else if constexpr (std::is_same_v<T, K::Cmo>)
          set(true, -50, 50);
        else if constexpr (std::is_same_v<T, K::Adx>)
          set(true, 20, 40);
        else if constexpr (std::is_same_v<T, K::ObImbalance>)
          set(false, 0, 0);
        else
          set(false, 20, 80);
      },
      kind.value);
  return g;
}

// Checks the range before the cast, then that the study is still present. It only reads, so a
// stale selection stays stored until the apply step clears it.
std::optional<ChartStudy> valid_selected_study(const ChartWindowState& w) {
  const std::uint8_t s = w.indicator_modal.selected_study;
  if (s >= kNoChartStudy) return std::nullopt;
  const auto study = static_cast<ChartStudy>(s);
  return study_present(w, study) ? std::optional(study) : std::nullopt;
}

// Selects the last indicator only when neither an indicator nor a study is selected, so an
// existing choice is kept.
void preselect_indicator(ChartWindowState& w) {
  if (!w.view.studies.selected_indicator && w.indicator_modal.selected_study >= kNoChartStudy &&
      !w.view.layout.indicators.empty())
    w.view.studies.selected_indicator = w.view.layout.indicators.back().id;
  sync_indicator_panes(w.view.layout, w.view.pane_ui);
}

void apply_indicator_modal_actions(ChartWindowState& w, const IndicatorModalActions& a, bool closing) {
  IndicatorModalState& m = w.indicator_modal;
  // A reference, so the check after the add and remove steps sees the selection those helpers
  // wrote.
  auto& selected = w.view.studies.selected_indicator;
  if (a.open_settings) {
    selected = *a.open_settings;
    m.selected_study = kNoChartStudy;
    w.indicator_settings_tab = 0;
  }
  // Runs after open_settings, so the study wins if both are requested together. A quick add
  // further down would in turn replace the study with the new indicator.
  if (a.select_study < kNoChartStudy) {
    m.selected_study = a.select_study;
    selected.reset();
  }
  if (a.remove_study < kNoChartStudy) {
    switch (static_cast<ChartStudy>(a.remove_study)) {
      case ChartStudy::Tpo:
        w.tpo_enabled = false;
        break;
      case ChartStudy::Vpvr:
        w.vpvr_enabled = false;
        break;
      default:
        // The remaining studies have no flag of their own here; they are removed by returning the
        // chart to candlesticks.
        set_chart_window_type(w, kChartTypeCandlestick);
        break;
    }
    if (m.selected_study == a.remove_study) m.selected_study = kNoChartStudy;
  }
  if (a.toggle_visibility) {
    auto& list = w.view.layout.indicators;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& i) { return i.id == *a.toggle_visibility; });
    if (it != list.end()) it->visible = !it->visible;
  }
  if (a.quick_add) quick_add(w, *a.quick_add);
  if (a.remove_indicator) remove_indicator(w, *a.remove_indicator);
  // Catches an id that is not in the list, such as an open_settings request for an indicator
  // already removed.
  if (selected && !has_indicator(w, *selected)) select_last_indicator(w);
  if (a.toggle_study < kNoOrderFlowEntry) toggle_study(w, static_cast<OrderFlowEntry>(a.toggle_study));
  // Comes after the removals and toggles, since either can make the selected study disappear.
  if (m.selected_study < kNoChartStudy && !study_present(w, static_cast<ChartStudy>(m.selected_study)))
    m.selected_study = kNoChartStudy;
  // The picker is only ever closed here, after the other requests have been applied.
  if (a.close_modal || closing) w.menus.indicator_picker_open = false;
}

}  // namespace korvane::chart::indicator_menu
