// The order-flow study settings panel: a header naming the selected study with its REMOVE
// button, and a scrolled body that edits that study's settings in the chart's own state (TPO,
// VPVR, footprint, heatmap with its backfill import). Edits land in the frame of the change; the
// chart's overlays read them on their next frame and the chart state saves them.
#pragma once

#include <cstdint>

#include "korvane-app/chart/indicator_menu/indicator_catalogue.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::settings {

using indicator_menu::ChartStudy;
inline constexpr std::uint8_t kNoStudySelected = indicator_menu::kNoChartStudy;

// The header row; true when REMOVE was clicked (the caller takes the study off the chart).
bool selected_study_header(const ui::ThemeColors& theme, ChartStudy study);

struct StudyPanelResult {
  bool remove_clicked = false;
};
// The whole panel for one frame, at the current layout position.
StudyPanelResult study_settings_panel(ChartWindowState& w, const ui::ThemeColors& theme, ChartStudy study);
// The scrolled content alone, dispatched on the study.
void study_settings_body(ChartWindowState& w, ChartStudy study, const ui::ThemeColors& theme);

// The four study bodies.
void tpo_settings_body(ChartWindowState& w, const ui::ThemeColors& theme);
void vpvr_settings_body(ChartWindowState& w, const ui::ThemeColors& theme);
void footprint_settings_body(ChartWindowState& w, const ui::ThemeColors& theme);
void heatmap_settings_body(ChartWindowState& w, const ui::ThemeColors& theme);

// The panel's minimum height: the larger of (available - 8) and 560 on screens narrower than
// 720 points, else 300.
float study_panel_min_height(float available_height, float screen_width);

// The vendor of the heatmap backfill, named in the Backfill tab.
inline constexpr const char* kBackfillVendorDomain = "tardis.dev";

}  // namespace korvane::chart::settings
