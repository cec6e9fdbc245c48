#pragma once
// The host of the chart's context menu: shows it at the recorded point (kept on screen), opens
// its submenus beside their rows, closes it on a choice, Escape or a click elsewhere, and
// applies the choice: chart actions at once, the rest as requests.
#include <cstdint>
#include <span>
#include <string>

#include "korvane-app/chart/toolbar/context_menu.h"
#include "korvane-app/panels/request_sink.h"

namespace korvane::kit {
class Clock;
}

namespace korvane::chart::toolbar {

struct ContextMenuHostInputs {
  const ui::ThemeColors* theme = nullptr;
  std::uint32_t chart_id = 0;
  const trading::SimAccount* account = nullptr;
  std::span<const std::string> templates;
  panels::RequestSink* requests = nullptr;
  // Dates the orders the menu places.
  const kit::Clock* clock = nullptr;
  // The application's default order quantity, which the menu's orders trade.
  double order_quantity = 0;
};

// The menu's top-left corner: moved 184 left / 260 up where it would pass the screen edge - 8.
ImVec2 context_menu_origin(ImVec2 pos, ImVec2 screen);
// What the recorded request was opened on.
ContextMenuTarget context_menu_target(const ChartViewState& st);

// Applies a choice to the chart (indicators, drawings, view, dialogs) and raises the requests.
void apply_context_menu_choice(ChartWindowState& w, const ContextMenuTarget& target, const ContextMenuChoice& c,
                               const ContextMenuHostInputs& in);

// Draws the open menu of a chart for this frame and applies what was chosen.
void chart_context_menu_actions(ChartWindowState& w, const ContextMenuHostInputs& in);

}  // namespace korvane::chart::toolbar
