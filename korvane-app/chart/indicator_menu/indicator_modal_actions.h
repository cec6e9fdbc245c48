#pragma once
// The indicator modal's per-frame requests and how the host carries them out after the modal
// was drawn: selection, study switches, visibility, quick adds (id, width, guides, pane) and
// removals. The modal's widgets never change the chart's indicator list themselves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/state/chart_indicator.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::indicator_menu {

// The modal's view state kept with the chart between frames (not saved).
struct IndicatorModalState {
  std::string search;
  std::uint8_t selected_study = kNoChartStudy;
  bool new_panes_separate = false;
  std::optional<std::uint32_t> last_target_pane;
  // The compare-symbol modal's highlighted suggestion.
  std::size_t compare_highlight = 0;
};

struct QuickAddRequest {
  IndicatorKind (*make)() = nullptr;
  bool in_pane = false;
  std::array<std::uint8_t, 3> color{};
};

struct IndicatorModalActions {
  std::optional<std::uint32_t> open_settings;
  std::optional<std::uint32_t> toggle_visibility;
  std::optional<std::uint32_t> remove_indicator;
  std::optional<QuickAddRequest> quick_add;
  bool close_modal = false;
  std::uint8_t toggle_study = kNoOrderFlowEntry;
  std::uint8_t select_study = kNoChartStudy;
  std::uint8_t remove_study = kNoChartStudy;
};

// Line width and pane guides a new indicator of this kind starts with.
float default_line_width(const IndicatorKind& kind);
state::IndicatorPaneGuides default_pane_guides(const IndicatorKind& kind);

// The selected study when it is present on the chart.
std::optional<ChartStudy> valid_selected_study(const ChartWindowState& w);
// Before drawing: with nothing selected, the last indicator is.
void preselect_indicator(ChartWindowState& w);
// Applies the requests in their fixed order; `closing` adds the modal's other closing causes.
void apply_indicator_modal_actions(ChartWindowState& w, const IndicatorModalActions& a, bool closing = false);

}  // namespace korvane::chart::indicator_menu
