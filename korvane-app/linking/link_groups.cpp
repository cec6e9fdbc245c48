/*
 * Records panel groups, pinned symbols and chart membership in a LinkState, and works out from
 * them which charts a panel's action reaches. The setters change the state, while the routing
 * functions only read it and return lists for the caller to carry out. Membership is read from two
 * places: symbol routing uses the state's member lists, and the other lookups use the group in
 * each ChartLink, so the caller has to keep the two in agreement.
 */
#include "korvane-app/linking/link_groups.h"

#include <algorithm>

#include "korvane-core/kit/utf8.h"

namespace korvane::linking {

kit::Color link_group_color(LinkGroup g) {
  switch (g) {
    case 1:
      return kit::rgba(255, 72, 72);
    case 2:
      return kit::rgba(255, 152, 0);
    case 3:
      return kit::rgba(255, 214, 0);
    case 4:
      return kit::rgba(0, 200, 111);
    case 5:
      return kit::rgba(77, 166, 255);
    // Any number outside 1 to 5 gets grey.
    default:
      return kit::rgba(160, 160, 160);
  }
}

std::optional<LinkGroup> link_group_of(const LinkState& s, const PanelId& p) {
  const auto it = s.panel_link_groups.find(p);
  if (it == s.panel_link_groups.end()) return std::nullopt;
  return it->second;
}

void set_link_group(LinkState& s, const PanelId& p, std::optional<LinkGroup> g) {
  if (g)
    s.panel_link_groups[p] = *g;
  else
    s.panel_link_groups.erase(p);
}

void set_panel_pin(LinkState& s, const PanelId& p, std::optional<std::string> symbol) {
  // An empty string clears the pin just as no value does.
  if (symbol && !symbol->empty())
    s.panel_manual_symbols.insert_or_assign(p, std::move(*symbol));
  else
    s.panel_manual_symbols.erase(p);
}

// Appends without looking for the id, so a chart that changes group goes through
// link_groups_remove_member first.
void link_group_add_member(LinkState& s, LinkGroup g, uint32_t chart_id) { s.link_members[g].push_back(chart_id); }

void link_groups_remove_member(LinkState& s, uint32_t chart_id) {
  for (auto& [g, ids] : s.link_members) std::erase(ids, chart_id);
}

// The span views the list inside `s`, so it must not be held across a change of members.
std::span<const uint32_t> link_group_members(const LinkState& s, LinkGroup g) {
  const auto it = s.link_members.find(g);
  if (it == s.link_members.end()) return {};
  return it->second;
}

namespace {

const ChartLink* chart_by_id(std::span<const ChartLink> charts, uint32_t id) {
  for (const ChartLink& c : charts)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

// The pin wins, then the first chart of the panel's group in `charts` order, then the live symbol,
// then "BTC". A group with no chart falls through: a panel in group 2 with charts only in group 1
// shows the live symbol.
std::string resolve_panel_symbol(const LinkState& s, const PanelId& p, std::span<const ChartLink> charts,
                                 std::optional<std::string_view> first_live_symbol) {
  if (auto it = s.panel_manual_symbols.find(p); it != s.panel_manual_symbols.end() && !it->second.empty())
    return it->second;
  if (auto g = link_group_of(s, p)) {
    for (const ChartLink& c : charts)
      if (c.group == g) return std::string(c.symbol);
  }
  if (first_live_symbol) return std::string(*first_live_symbol);
  return "BTC";
}

std::vector<PendingSymbol> route_symbol_to_charts(const LinkState& s, const PanelId& source, std::string_view symbol,
                                                  std::span<const ChartLink> charts,
                                                  std::optional<uint32_t> active_chart) {
  std::vector<PendingSymbol> out;
  // Charts are compared with this trimmed, upper-case form, so " ethusdt " leaves a chart on
  // "ETHUSDT" alone.
  const std::string sym = kit::to_upper(kit::trim(symbol));
  if (sym.empty()) return out;
  if (auto g = link_group_of(s, source)) {
    const auto span = link_group_members(s, *g);
    const std::vector<uint32_t> members(span.begin(), span.end());
    // Tells a group whose charts already show the symbol from one where none accepts it. The first
    // ends with an empty list; the second goes on to a single chart.
    bool any_takes_symbols = false;
    for (uint32_t id : members) {
      const ChartLink* c = chart_by_id(charts, id);
      // Ids with no chart in `charts` are passed over, as are charts with symbol sync off.
      if (!c || !c->sync_symbol) continue;
      any_takes_symbols = true;
      if (c->symbol != sym) out.push_back({id, sym});
    }
    if (any_takes_symbols) return out;
  }
  const ChartLink* target = nullptr;
  if (active_chart) {
    target = chart_by_id(charts, *active_chart);
    // An active id that is not among the charts yields nothing; the lowest id is used only when no
    // active chart is given. That choice ignores order: ids 7, 3, 9 give 3.
    if (!target) return out;
  } else {
    for (const ChartLink& c : charts)
      if (!target || c.id < target->id) target = &c;
  }
  if (target && target->symbol != sym) out.push_back({target->id, sym});
  return out;
}

// Fills one of two outcomes: changes routed to charts when the screener's group has one, otherwise
// the symbol as given together with the group, if any. The routed list can still be empty when the
// charts already show the symbol.
ScreenerPick screener_symbol_pick(const LinkState& s, std::string_view symbol, std::span<const ChartLink> charts,
                                  std::optional<uint32_t> active_chart) {
  ScreenerPick out;
  const docking::PanelId screener = docking::panel(docking::PanelKind::Screener);
  const auto g = link_group_of(s, screener);
  const bool group_has_chart =
      g && std::any_of(charts.begin(), charts.end(), [&](const ChartLink& c) { return c.group == g; });
  if (group_has_chart)
    out.routed = route_symbol_to_charts(s, screener, symbol, charts, active_chart);
  else
    out.click_to_chart = std::make_pair(std::string(symbol), g);
  return out;
}

// Tries the group's charts, then the active chart, then every chart. Unlike symbol routing, an
// active id that matches no chart falls through to all of them.
std::vector<uint32_t> news_focus_targets(const LinkState& s, std::span<const ChartLink> charts,
                                         std::optional<uint32_t> active_chart) {
  std::vector<uint32_t> out;
  if (auto g = link_group_of(s, docking::panel(docking::PanelKind::News))) {
    for (const ChartLink& c : charts)
      if (c.group == g) out.push_back(c.id);
  }
  if (!out.empty()) return out;
  if (active_chart && chart_by_id(charts, *active_chart)) return {*active_chart};
  for (const ChartLink& c : charts) out.push_back(c.id);
  return out;
}

std::vector<NewsFocus> news_focus(const LinkState& s, std::span<const ChartLink> charts,
                                  std::optional<uint32_t> active_chart, int64_t time_ms,
                                  const std::optional<std::string>& symbol) {
  std::vector<NewsFocus> out;
  for (uint32_t id : news_focus_targets(s, charts, active_chart)) {
    const ChartLink* c = chart_by_id(charts, id);
    NewsFocus f{id, std::nullopt, time_ms};
    // A symbol is attached only where it would change the chart; with none, an empty one or the
    // same one, the focus carries just the time.
    if (symbol && !symbol->empty() && c && c->symbol != *symbol) f.pending_symbol = *symbol;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace korvane::linking
