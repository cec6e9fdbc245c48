#pragma once
// One chart tab drawn through its panel row, as the dock draws it.
#include <cstdint>

#include "korvane-app/app/app.h"
#include "korvane-app/panels/panel_context.h"
#include "korvane-app/registry/panel_registry.h"

namespace korvane::app {

inline void draw_chart_tab(App& app, std::uint32_t chart_id) {
  panels::PanelContext panel{docking::panel(docking::PanelKind::Chart, chart_id),
                             app.ui.theme,
                             app.ui.language,
                             app.ui.panel_services,
                             app.ui.window_states,
                             app.requests.sink};
  panels::panel_row(docking::PanelKind::Chart).body(panel);
}

}  // namespace korvane::app
