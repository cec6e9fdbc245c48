// Chart templates on the chart's side: the application's template list, and the chart frame step that carries out what
// the template dialogs and menus asked for (save, apply, delete, rename). Templates are addressed by id: a list that
// changed between the click and the action (a backend event, another chart's request) never makes a request hit the
// wrong template.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvane-app/chart/settings/template_modals.h"
#include "korvane-app/state/chart_template.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::settings {

struct ChartTemplateStore {
  std::vector<state::IndicatorTemplate> list;  // in the order the menus show
  // Moved on by every change the user makes to the list: the backend mirror compares the
  // list with what the server holds only when it moved.
  std::uint64_t revision = 0;
};

// Id and name of every template, in list order (what the dialogs and menus draw).
std::vector<TemplateRef> template_refs(const ChartTemplateStore& store);

// Turns a menu's list position into the template's id, against the list the menu was drawn
// with in this frame. A position past the end is dropped.
void resolve_template_menu_choice(ChartWindowState& w, const ChartTemplateStore& store);

// The chart's template requests of the last frame, taken and cleared together and carried out
// in the order save, apply, delete, rename. A save or apply may change `theme` (apply adopts a
// template's colours as the Custom theme).
void take_template_requests(ChartWindowState& w, ChartTemplateStore& store, ui::ThemeColors& theme);

// The chart captured as a template (indicators, panes, timeframe, chart type, study settings,
// drawings and the theme); neither id nor name is set.
state::IndicatorTemplate capture_chart_template(const ChartWindowState& w, const ui::ThemeColors& theme);
// Puts template `t` on the chart (and its colours on the theme), with fresh indicator and pane
// ids so that nothing collides with the chart's own.
void apply_chart_template(ChartWindowState& w, const state::IndicatorTemplate& t, ui::ThemeColors& theme);

}  // namespace korvane::chart::settings
