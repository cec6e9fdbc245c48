#pragma once
// The fixed vocabulary of the chart's indicator menus: the quick-pick table, short labels,
// descriptions, groups, the three order-flow studies and the search rules that filter them.
// Pure functions of their arguments (and, for the Custom category, of the script library).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/ui/language.h"
#include "korvane-core/indicators/indicator_kind.h"

namespace korvane::chart {
struct ChartWindowState;
}

namespace korvane::chart::indicator_menu {

using indicators::IndicatorKind;

enum class IndicatorCategory : std::uint8_t {
  All = 0,
  Trend = 1,
  Oscillators = 2,
  Volume = 3,
  Volatility = 4,
  Profiles = 5,
  Custom = 6
};
inline constexpr std::uint8_t kIndicatorCategoryCount = 7;

enum class OrderFlowEntry : std::uint8_t { Vpvr = 0, L2Heatmap = 1, Tpo = 2 };
inline constexpr std::uint8_t kNoOrderFlowEntry = 3;

enum class ChartStudy : std::uint8_t { Tpo = 0, Vpvr = 1, Footprint = 2, Heatmap = 3 };
inline constexpr std::uint8_t kNoChartStudy = 4;

inline constexpr std::uint8_t kChartTypeCandlestick = 0, kChartTypeFootprint = 8, kChartTypeHeatmap = 9;

struct IndicatorQuickPick {
  std::string_view label;
  IndicatorKind (*make)();
  bool in_pane = false;
  std::array<std::uint8_t, 3> color{};
};
// The 21 entries in display order.
const std::array<IndicatorQuickPick, 21>& quick_picks();

// Trimmed (Unicode white space) and ASCII-lowercased.
std::string normalise_indicator_search(std::string_view text);
// ASCII-lowercased `candidate` contains the normalised `q`.
bool search_hit(std::string_view candidate, std::string_view q);

std::string indicator_short_label(const IndicatorKind& kind);
std::string_view indicator_description(const IndicatorKind& kind, ui::Language lang);
std::string_view quick_pick_description(std::string_view label, ui::Language lang);
// "Trend", "Oscillators", "Volatility", "Volume" or "Popular"; exact, case-sensitive.
std::string_view indicator_group_of(std::string_view label);
// The kind's group for the inspector ("Trend", "Oscillators", "Volatility", "Volume").
std::string_view indicator_kind_group(const IndicatorKind& kind);
// The group name of an English group identifier in `lang`.
std::string_view group_title(std::string_view english_group, ui::Language lang);

std::string_view order_flow_name(OrderFlowEntry e);
std::string_view order_flow_description(OrderFlowEntry e, ui::Language lang);
std::array<std::uint8_t, 3> order_flow_color(OrderFlowEntry e);
bool order_flow_entry_matches(OrderFlowEntry e, std::string_view search);
ChartStudy study_of(OrderFlowEntry e);

// Whether a quick pick is shown for the normalised search `q`: by its label, its description in
// `lang` or its group.
bool quick_pick_matches(std::string_view label, std::string_view q, ui::Language lang);
// The rows the picker shows for the search; the custom scripts by name against the given script
// names (the library snapshot).
std::size_t count_indicator_matches(IndicatorCategory category, std::string_view search,
                                    const std::vector<std::string>& custom_names,
                                    ui::Language lang = ui::Language::English);

// Footprint or Heatmap by the chart type, then Vpvr, then Tpo, each when active.
std::vector<ChartStudy> active_chart_studies(const ChartWindowState& w);
bool study_present(const ChartWindowState& w, ChartStudy s);
std::string_view study_label(ChartStudy s);

}  // namespace korvane::chart::indicator_menu
