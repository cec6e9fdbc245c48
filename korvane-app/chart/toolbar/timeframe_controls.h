#pragma once
// The timeframe part of the chart toolbar: pills or the collapsed drop-down, the caret menu of
// further timeframes, Edit / Remove / "+" for pinned custom timeframes, and the popup with the
// custom timeframe editor whose results are applied to the chart right after it.
#include <optional>
#include <span>
#include <utility>

#include "korvane-app/chart/toolbar/chart_menus_state.h"
#include "korvane-app/chart/toolbar/toolbar_rules.h"
#include "korvane-app/ui/theme.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::toolbar {

struct TimeframeEditorResults {
  std::optional<Timeframe> removal;
  std::optional<std::pair<Timeframe, Timeframe>> replacement;  // old, new
  std::optional<Timeframe> application;
  bool pin = false;
};

// What the editor derives from its values every frame.
struct TimeframeEditorStatus {
  std::optional<Timeframe> candidate;
  bool error = false;
  bool already_pinned = false;
};
TimeframeEditorStatus timeframe_editor_status(const TimeframeEditorValues& v, std::span<const Timeframe> pinned);

// The editor's values for Edit on a timeframe, and for "+".
void load_editor_for_edit(TimeframeEditorValues& v, Timeframe tf);
void load_editor_for_add(TimeframeEditorValues& v);
// A unit click: a count text that does not read becomes "5" for seconds, "1" otherwise.
void choose_editor_unit(TimeframeEditorValues& v, std::uint8_t unit);
// The commit of the main button or Enter; false when there is no timeframe.
bool commit_timeframe_editor(TimeframeEditorValues& v, std::span<const Timeframe> pinned, TimeframeEditorResults& out);

// Removal, then replacement, then application, on the chart's pinned list and timeframe.
void apply_timeframe_editor_results(ChartWindowState& w, const TimeframeEditorResults& r);

// The editor body; returns whether it asks the popup to close (a commit).
bool custom_timeframe_editor(TimeframeEditorValues& v, Timeframe current, std::span<const Timeframe> pinned,
                             float min_width, const ui::ThemeColors& theme, TimeframeEditorResults& out);

// The toolbar's timeframe controls for the row widths given.
void timeframe_controls(ChartWindowState& w, const ui::ThemeColors& theme, const ToolbarWidths& wd, bool pinned_active);

}  // namespace korvane::chart::toolbar
