#pragma once
// The drawing UI's windows around a chart: the crosshair style menu of the sidebar, the
// floating drawing toolbar with its colour, line and width pickers and settings popup, and
// the object tree window.

#include <cstdint>
#include <span>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/ui/language.h"

namespace korvane::ui {
struct ThemeColors;
}

namespace korvane::chart::drawing_tools {

// The eight colours of the toolbar's colour popup.
std::span<const drawing::ColorRgba> drawing_color_swatches();

// Writes a colour, width or dash into the default styles and the selected drawing.
void apply_drawing_color(drawing::DrawingState& st, const drawing::ColorRgba& c);
void apply_drawing_width(drawing::DrawingState& st, float width);
void apply_drawing_dash(drawing::DrawingState& st, drawing::LineDash dash);
// The fill opacity slider: the default fill opacity of new filled drawings and the selected
// drawing's, both kept within 0..1.
void apply_drawing_fill_alpha(drawing::DrawingState& st, float alpha);
// The selected drawing gets the default styles (colour, width, dash, label, fill).
void reset_selected_style(drawing::DrawingState& st);

// The gap the floating toolbar keeps below the legend.
inline constexpr float kToolbarLegendGap = 4.0f;
// Where the floating toolbar goes for the selected drawing (or the tool) in the pane, whose
// legend takes its top legend_h points.
Point floating_toolbar_position(const drawing::DrawingState& st, const Rect& pane, const drawing::ChartViewport& v,
                                float legend_h);

void crosshair_style_menu(ui::Language lang, ui::ThemeColors& theme);
// The floating toolbar and the object tree window of one chart, drawn after the sidebar.
void drawing_windows(ChartWindowState& w, const Rect& plot, std::uint32_t chart_id, const ui::ThemeColors& theme);

}  // namespace korvane::chart::drawing_tools
