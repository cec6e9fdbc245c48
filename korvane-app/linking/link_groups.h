#pragma once
// Symbol linking: charts and market panels join one of five colour groups; a symbol picked
// in a linked panel goes to the group's charts, market panels show the symbol of a chart in
// their group unless the user pinned one. Pure data and rules; the charts are seen through
// a small view so this knows nothing of the chart state record.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "korvane-app/docking/panel_id.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/kit/json_reader.h"
#include "korvane-core/kit/json_value.h"

namespace korvane::linking {

using docking::PanelId;

// Group number 1..5; no group is the absence of a value, never 0.
using LinkGroup = uint8_t;
inline constexpr LinkGroup kLinkGroupCount = 5;
// Straight colour of a group; outside 1..5 grey.
kit::Color link_group_color(LinkGroup g);

// The application's link data.
struct LinkState {
  std::map<LinkGroup, std::vector<uint32_t>> link_members;  // group -> chart ids, joining order
  std::unordered_map<PanelId, LinkGroup> panel_link_groups;
  std::unordered_map<PanelId, std::string> panel_manual_symbols;  // empty text: no pin
};

std::optional<LinkGroup> link_group_of(const LinkState& s, const PanelId& p);
void set_link_group(LinkState& s, const PanelId& p, std::optional<LinkGroup> g);
// Pins a panel to a symbol; none (or an empty text) lets it follow its group again.
void set_panel_pin(LinkState& s, const PanelId& p, std::optional<std::string> symbol);
void link_group_add_member(LinkState& s, LinkGroup g, uint32_t chart_id);
void link_groups_remove_member(LinkState& s, uint32_t chart_id);
std::span<const uint32_t> link_group_members(const LinkState& s, LinkGroup g);

// One chart as linking sees it.
struct ChartLink {
  uint32_t id = 0;
  std::string_view symbol;
  std::optional<LinkGroup> group;
  bool sync_symbol = true;
};

// The symbol a market panel shows: its pin, else a chart of its group, else the first live
// symbol, else "BTC". `charts` in the application's chart collection order.
std::string resolve_panel_symbol(const LinkState& s, const PanelId& p, std::span<const ChartLink> charts,
                                 std::optional<std::string_view> first_live_symbol);

// Where a symbol picked in a panel goes: (chart id, symbol) pending-symbol assignments.
struct PendingSymbol {
  uint32_t chart_id = 0;
  std::string symbol;
  friend bool operator==(const PendingSymbol&, const PendingSymbol&) = default;
};
std::vector<PendingSymbol> route_symbol_to_charts(const LinkState& s, const PanelId& source, std::string_view symbol,
                                                  std::span<const ChartLink> charts,
                                                  std::optional<uint32_t> active_chart);

// A symbol picked in the screener: routed to the charts of its group when one exists, else
// a click-to-chart request carrying the group (or none).
struct ScreenerPick {
  std::vector<PendingSymbol> routed;
  std::optional<std::pair<std::string, std::optional<LinkGroup>>> click_to_chart;
};
ScreenerPick screener_symbol_pick(const LinkState& s, std::string_view symbol, std::span<const ChartLink> charts,
                                  std::optional<uint32_t> active_chart);

// The charts a news item's time is brought into view on: those of the news panel's group,
// else the active chart, else every chart.
std::vector<uint32_t> news_focus_targets(const LinkState& s, std::span<const ChartLink> charts,
                                         std::optional<uint32_t> active_chart);
// For each target: the symbol when it is not empty and differs byte for byte (else none),
// and the time to bring into view.
struct NewsFocus {
  uint32_t chart_id = 0;
  std::optional<std::string> pending_symbol;
  int64_t focus_time_ms = 0;
  friend bool operator==(const NewsFocus&, const NewsFocus&) = default;
};
std::vector<NewsFocus> news_focus(const LinkState& s, std::span<const ChartLink> charts,
                                  std::optional<uint32_t> active_chart, int64_t time_ms,
                                  const std::optional<std::string>& symbol);

}  // namespace korvane::linking
