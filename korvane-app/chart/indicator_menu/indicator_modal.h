#pragma once
// The chart's indicator modal: header with search, the Library column (or group pills on
// narrow screens), the picker and the On This Chart column with the inspector. Widgets post
// requests into IndicatorModalActions; the host applies them after the modal was drawn.
#include <cstddef>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "korvane-app/chart/indicator_menu/indicator_modal_actions.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart::indicator_menu {

// Window size for a screen of W x H points; narrow below 720 points.
bool indicator_modal_narrow(float screen_w);
ImVec2 indicator_modal_size(ImVec2 screen);

// The host: pre-selection, backdrop, window, body, closing inputs and the requests.
void indicator_modal_host(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id);

void draw_indicator_modal(float width, float height, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                          ChartWindowState& w, bool narrow, std::uint32_t chart_id);

// "24 STUDIES", "1 RESULTS": a count with the word of `plural_key` (821 results, 876 studies),
// the same word for every count.
std::string indicator_count_text(std::size_t n, std::uint16_t plural_key, ui::Language lang);

// The columns and their parts.
void indicator_picker_panel(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                            float height);
void indicator_search_row(ChartWindowState& w, const ui::ThemeColors& theme, float width);
void indicator_library_column(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                              float height);
void indicator_group_pills(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id);
void on_this_chart_column(ChartWindowState& w, const ui::ThemeColors& theme, IndicatorModalActions& actions,
                          bool narrow);
void draw_indicator_inspector(const ui::ThemeColors& theme, state::ChartIndicator& indicator,
                              IndicatorModalActions& actions, std::uint8_t& tab);

// The study-settings area of a selected study (the order-flow settings panels draw there).
void selected_study_area(ChartWindowState& w, const ui::ThemeColors& theme, ChartStudy study,
                         IndicatorModalActions& actions);

}  // namespace korvane::chart::indicator_menu
