#pragma once
// The pure rules of the chart toolbar: width classes and flags of the header row, the timeframe
// tables and pill list, the pinned-timeframe list, the custom timeframe editor's count and unit
// rules, and the chart-type table.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-core/market/timeframe.h"

namespace korvane::chart {
struct ChartViewState;
}

namespace korvane::chart::toolbar {

using market::Timeframe;
using market::TimeframeKind;

// What the header row hands the toolbar: the row width W and what follows from it.
struct ToolbarWidths {
  float row = 0;    // W
  float right = 0;  // R, the panel controls on the right
  float left = 0;   // L = max(W - R, 0)
  std::uint8_t width_class = 0;
  bool lt132 = false, lt220 = false, lt340 = false, lt560 = false, lt860 = false;
  bool wide() const { return !lt860; }
};
ToolbarWidths toolbar_widths(float row_width);

// The 15 fixed timeframes in enumeration order.
std::span<const Timeframe> standard_timeframes();
// M1, M5, M15, H1, H4, D1: always a pill.
bool is_fixed_toolbar_timeframe(Timeframe tf);
bool timeframe_on_toolbar(Timeframe tf, std::span<const Timeframe> pinned);
// Adds tf unless fixed or present; keeps the list sorted by duration (stable).
void pin_toolbar_timeframe(std::vector<Timeframe>& pinned, Timeframe tf);
// The fixed six, the three shortest pinned (the current one replacing the third when pinned),
// and the current timeframe last when it is neither.
std::vector<Timeframe> toolbar_timeframe_pills(Timeframe current, std::span<const Timeframe> pinned);
bool pinned_contains(std::span<const Timeframe> pinned, Timeframe tf);

// Editor units: 0 seconds, 1 minutes, 2 hours, 3 days, 4 weeks, 5 months.
std::pair<std::uint8_t, std::uint32_t> editor_unit_and_count(Timeframe tf);
// The timeframe of a count in a unit; none for seconds of 60 or more that are not whole minutes.
std::optional<Timeframe> normalize_custom_timeframe(std::uint32_t count, std::uint8_t unit);
// An optional "+" and decimal digits after trimming; 0 and values above 2^32-1 fail.
std::optional<std::uint32_t> parse_timeframe_count(std::string_view text);

// Chart types 0..9: icon-font glyph, menu label and button label.
struct ChartTypeRow {
  char32_t glyph;
  std::uint16_t label_key;  // long label in the UI text table
  std::string_view english;
};
std::span<const ChartTypeRow> chart_type_rows();
// The long label of a type in a language (Arabic shaped).
std::string toolbar_label_text(std::uint8_t chart_type, ui::Language lang);
// The button's label: "OHLC" for OHLC bars in every language, else the long label.
std::string toolbar_short_label(std::uint8_t chart_type, ui::Language lang);

// Active order-flow studies: Footprint or Heatmap as the chart type, VPVR, TPO.
std::size_t active_chart_study_count(const ChartViewState& st);

// Timeframe count as text, e.g. "45".
std::string count_text(std::uint32_t n);

}  // namespace korvane::chart::toolbar
