#pragma once
// The chart's header step: the header frame holding the toolbar row, then the chart's dialogs
// in the order of their table (custom date range, add-overlay pair, the two template dialogs,
// the indicator picker, chart settings, the symbol search), each shown while its open flag is set.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "korvane-app/chart/settings/template_modals.h"
#include "korvane-app/chart/toolbar/chart_toolbar.h"
#include "korvane-app/chart/toolbar/symbol_search_popup.h"

namespace korvane::chart::toolbar {

struct ChartHeaderInputs {
  const ui::ThemeColors* theme = nullptr;
  std::uint32_t chart_id = 0;
  std::span<const std::string> template_names;
  std::span<const settings::TemplateRef> templates;  // the same templates with their ids
  // The application theme, for the chart settings' Colors page; without it that dialog is not drawn.
  ui::ThemeColors* editable_theme = nullptr;
  bool is_fullscreen = false;
  SymbolSearchSources symbol_sources;
};

// A chart's dialogs, one row each: its open flag and its drawing (while the flag is set), drawn
// by the chart's header in table order.
struct ChartDialogArgs {
  ChartWindowState& w;
  const ChartHeaderInputs& in;
  ui::Language lang;
  std::optional<Rect> date_range_anchor;
  ImVec2 host_min, host_max;  // the chart's window, which the template windows open over
};
struct ChartDialogRow {
  std::string_view key;
  bool& (*open)(ChartWindowState&);
  void (*draw)(const ChartDialogArgs&);
};
std::span<const ChartDialogRow> chart_dialog_rows();

// A picked overlay symbol: trimmed, upper-cased, added once with the next slot id.
bool add_overlay_pair(ChartWindowState& w, std::string_view picked);

void draw_chart_header(ChartWindowState& w, const ChartHeaderInputs& in);

}  // namespace korvane::chart::toolbar
