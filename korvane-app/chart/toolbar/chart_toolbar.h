#pragma once
// The chart's header row: the toolbar on the left (drawing-tools toggle, symbol box, timeframe
// pills and drop-downs, custom timeframes, chart type, Indicators, Templates, Range and Live, the
// overflow menu on narrow charts) and the panel controls on the right (fullscreen, link group,
// auto-scale, volume). Everything acts on the chart's own state in the frame of the click.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/chart/chart_view_state.h"
#include "korvane-app/chart/toolbar/toolbar_rules.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::toolbar {

struct ToolbarInputs {
  const ui::ThemeColors* theme = nullptr;
  std::uint32_t chart_id = 0;
  std::span<const std::string> template_names;  // the saved chart templates, in order
  bool is_fullscreen = false;
  // Written by the toolbar: where the custom date range window hangs (Range or overflow button).
  std::optional<Rect> date_range_anchor;
};

// A one-line caption: an optional icon-font glyph at size + 1.5, the label at size 6 points
// after it, and a trailing caret (U+E136) at size - 1.
struct IconTextJob {
  std::optional<char32_t> icon;
  std::string label;
  float size = 11.0f;
  ui::Color colour{};
  bool caret = false;
};
ImVec2 measure_icon_text(const IconTextJob& job);
void paint_icon_text(ImDrawList* dl, ImVec2 centre_left, const IconTextJob& job);

// Every menu-opening button of the toolbar: square, outlined, filled by state; `content` is
// drawn while its menu is open. Returns whether the menu is open after this frame.
bool toolbar_menu_button(std::string_view id, const IconTextJob& title, const ui::ThemeColors& theme,
                         std::optional<ImVec2> fixed_size, const std::function<void()>& content);

// 12 + n x A with A the advance of "M" in the 11 pt proportional face.
float glyph_advance_sum(std::string_view label);
// 12 + 2 x A.
float glyph_m_width();

// The timeframe switch of the whole window: the view's own switch, plus the date range window
// closed and, on 1m, the custom range dropped.
void switch_chart_timeframe(ChartWindowState& w, market::Timeframe tf);
// Live: back from a custom date range to live data following the newest bar.
void return_to_live(ChartWindowState& w);
// Volume on or off; turning it on raises a pane lower than 30 to 80.
void toggle_volume(ChartViewState& st);

// The whole header row at the current layout position (24 points high), `width` wide (the part of
// it outside the window's clip rectangle does not count).
void chart_toolbar_row(ChartWindowState& w, ToolbarInputs& in, float width);
// The row's width classes for the chart: those of the width, or the compact ones where the wide
// form would leave the symbol box too narrow for the chart's symbol.
ToolbarWidths chart_toolbar_widths(const ChartWindowState& w, float width);
// The symbol box's width in the chart's header row of that width.
float chart_symbol_box_width(const ChartWindowState& w, float width);
// The left part for a given row width (used by the row and by tests).
void chart_toolbar(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& widths);
// The right part: fullscreen, link group, auto-scale, volume (drawn right to left).
void toolbar_right_controls(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& widths);

// Menu bodies.
void timeframe_menu_items(ChartWindowState& w);
void more_timeframes_menu_items(ChartWindowState& w);
void template_menu_items(ChartWindowState& w, std::span<const std::string> templates, ui::Language lang,
                         bool hand_cursor);
void chart_type_menu(ChartWindowState& w, const ui::ThemeColors& theme, ui::Language lang);
void toolbar_overflow_menu(ChartWindowState& w, ToolbarInputs& in, const ToolbarWidths& widths);

// The indicator modal (korvane-app/chart/indicator_menu/).
void indicator_picker(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id);

}  // namespace korvane::chart::toolbar
