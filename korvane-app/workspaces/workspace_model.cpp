/*
 * Carries out the operations on the workspace state: the tab strip, the saved layouts, panel
 * lookups, and the way to and from the stored record. Docks taken from a layout, another tab or a
 * record get their charts renumbered before they are stored in a tab, whereas the startup tab
 * keeps chart 1. Tabs are addressed by position, which shifts as they come and go, and also carry
 * an id that stays with them when they float. Saving, renaming or deleting a layout raises
 * saved_layouts_changed. Operations given an index out of range do nothing.
 */
#include "korvane-app/workspaces/workspace_model.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

#include "korvane-app/workspaces/floating.h"
#include "korvane-core/kit/log.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::workspaces {

using docking::chart_panel;
using docking::NodeKind;
using docking::panel;
using docking::Side;

std::string_view preset_stored_name(LayoutPreset p) {
  switch (p) {
    case LayoutPreset::DefaultTrading:
      return "default_trading";
    case LayoutPreset::ChartFocused:
      return "chart_focused";
    case LayoutPreset::TradingLadder:
      return "trading_ladder";
  }
  return "";
}

// Compares against preset_stored_name, so both directions share one set of names. A preset has to
// be listed in kLayoutPresets to be found here.
std::optional<LayoutPreset> preset_from_stored_name(std::string_view name) {
  for (LayoutPreset p : kLayoutPresets)
    if (preset_stored_name(p) == name) return p;
  return std::nullopt;
}

// The numbers passed to split_node are positions in the tree: the children of node n lie at 2n+1
// and 2n+2, so splitting node 2 gives nodes 5 and 6. Node 0 has to be split first, since nodes 1
// and 2 come into being with that split.
DockState default_trading_layout() {
  DockState d = DockState::with_tabs({chart_panel(1)});
  docking::Tree& t = d.surfaces[0].tree;
  docking::split_node(t, 0, Side::Right, 0.65f,
                      {panel(PanelKind::OrderBook, 0), panel(PanelKind::Dom, 0)});                         // A 1, B 2
  docking::split_node(t, 2, Side::Below, 0.6f, {panel(PanelKind::Positions), panel(PanelKind::Account)});  // B 5, C 6
  docking::split_node(t, 1, Side::Below, 0.75f, {panel(PanelKind::Tape, 0), panel(PanelKind::Metrics)});   // A 3, D 4
  return d;
}

// Four charts with the ids 1 to 4. These only tell the charts of this dock apart; applying the
// preset to a tab renumbers them.
DockState chart_focused_layout() {
  DockState d = DockState::with_tabs({chart_panel(1)});
  docking::Tree& t = d.surfaces[0].tree;
  docking::split_node(t, 0, Side::Right, 0.5f, {chart_panel(2)});  // A 1, B 2
  docking::split_node(t, 1, Side::Below, 0.5f, {chart_panel(3)});  // A 3, C 4
  docking::split_node(t, 2, Side::Below, 0.5f, {chart_panel(4)});  // B 5, D 6
  return d;
}

DockState trading_ladder_layout() {
  DockState d = DockState::with_tabs({chart_panel(1)});
  docking::split_node(d.surfaces[0].tree, 0, Side::Right, 0.7f,
                      {panel(PanelKind::Dom, 0), panel(PanelKind::OrderEntry)});
  return d;
}

// A value outside the named cases also ends up with the default trading layout.
DockState preset_layout(LayoutPreset p) {
  switch (p) {
    case LayoutPreset::ChartFocused:
      return chart_focused_layout();
    case LayoutPreset::TradingLadder:
      return trading_ladder_layout();
    case LayoutPreset::DefaultTrading:
      break;
  }
  return default_trading_layout();
}

// A stored dock takes precedence over a preset name. With neither, or with a preset name that is
// not known, there is no result and load_layout_into leaves the tab as it was.
std::optional<DockState> layout_for_preset(const WorkspaceLayout& layout) {
  if (layout.dock) return *layout.dock;
  if (layout.preset) {
    if (auto p = preset_from_stored_name(*layout.preset)) return preset_layout(*p);
  }
  return std::nullopt;
}

// Copies the dock but no chart states; the callers fill layout.charts from ChartStates::collect.
WorkspaceLayout layout_from_tab(std::string name, const LiveTab& tab) {
  WorkspaceLayout layout;
  layout.name = std::move(name);
  layout.dock = tab.dock;
  return layout;
}

namespace {

// One past the largest id in use, so 7 gives 8. At the top of the range the value stays where it
// is instead of wrapping round to 0.
uint32_t first_new_chart_id(const ChartStates& charts) {
  const uint32_t largest = charts.largest_chart_id();
  return largest == std::numeric_limits<uint32_t>::max() ? largest : largest + 1;
}

}  // namespace

// Renumbers the charts inside `dock` itself, then hands the pairs of old and new ids to
// ChartStates to set up their states. If the largest chart id is 6, the charts of the dock are
// numbered from 7 up. A dock without charts needs no states and skips the second step. The caller
// should store the dock only after this call, so that a tab never holds the old ids.
void restore_layout_charts(ChartStates& charts, DockState& dock, ChartMode mode, const ChartStateMap* stored) {
  const auto pairs = docking::renumber_charts(dock, first_new_chart_id(charts));
  if (!pairs.empty()) charts.place(pairs, mode, stored);
}

// The pointer leads into the `tabs` vector: adding, removing or moving tabs can invalidate it.
// Null when no tab has the id.
LiveTab* WorkspaceState::tab_by_id(uint64_t id) {
  for (LiveTab& t : tabs)
    if (t.id == id) return &t;
  return nullptr;
}

FloatingWorkspace* WorkspaceState::floating_by_id(uint64_t id) {
  for (FloatingWorkspace& f : floating)
    if (f.id == id) return &f;
  return nullptr;
}

// Looks only at panels floating on their own; a panel inside a floating workspace does not count.
bool WorkspaceState::is_floating_panel(const PanelId& p) const {
  return std::any_of(floating_panels.begin(), floating_panels.end(),
                     [&](const FloatingPanel& f) { return f.panel == p; });
}

// ---- tab strip ----

void select_workspace(WorkspaceState& ws, size_t index) {
  if (index < ws.tabs.size()) ws.active = index;
}

void select_next_workspace(WorkspaceState& ws) {
  // Wraps round: with three tabs, index 2 is followed by 0.
  if (!ws.tabs.empty()) ws.active = (ws.active + 1) % ws.tabs.size();
}

void select_previous_workspace(WorkspaceState& ws) {
  // Index 0 is handled separately because the index is unsigned and subtracting would underflow;
  // with three tabs it goes to 2.
  if (!ws.tabs.empty()) ws.active = ws.active == 0 ? ws.tabs.size() - 1 : ws.active - 1;
}

// `n` counts from 1, so 1 selects index 0; 0 or a number past the last tab changes nothing.
void select_nth_workspace(WorkspaceState& ws, size_t n) {
  if (n >= 1 && n <= ws.tabs.size()) ws.active = n - 1;
}

void new_workspace_tab(WorkspaceState& ws, ChartStates& charts) {
  LiveTab tab;
  // Taken from the number of tabs, so after closing one a name can come up twice. The id, not the
  // name, identifies the tab.
  tab.name = "Tab " + std::to_string(ws.tabs.size() + 1);
  tab.dock = default_trading_layout();
  restore_layout_charts(charts, tab.dock, ChartMode::Fresh);
  tab.id = ws.take_workspace_id();
  ws.tabs.push_back(std::move(tab));
  ws.active = ws.tabs.size() - 1;
}

// The copy gets chart ids of its own, with ChartMode::Copy, so that no chart is shown in both
// tabs. Lock, pin and `kept` are not carried over. It is inserted right after the original and
// becomes the active tab.
void duplicate_workspace_tab(WorkspaceState& ws, ChartStates& charts, size_t index) {
  if (index >= ws.tabs.size()) return;
  LiveTab tab;
  tab.name = ws.tabs[index].name + " (copy)";
  tab.dock = ws.tabs[index].dock;
  restore_layout_charts(charts, tab.dock, ChartMode::Copy);
  tab.id = ws.take_workspace_id();
  ws.tabs.insert(ws.tabs.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(tab));
  ws.active = index + 1;
}

void close_workspace_tab(WorkspaceState& ws, ChartStates& charts, size_t index) {
  if (index >= ws.tabs.size()) return;
  ws.tabs.erase(ws.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // The strip is never left empty: closing the last tab puts a default one in its place. Its chart
  // 1 takes a new number if a floating window shows that chart, uses the existing state if chart 1
  // exists but is shown nowhere, and is set up fresh if there is none.
  if (ws.tabs.empty()) {
    LiveTab tab;
    tab.name = "New Workspace";
    tab.dock = default_trading_layout();
    // Chart 1 is kept only where no floating window still shows it: one chart, one place.
    if (panel_in_use(ws, chart_panel(1)))
      restore_layout_charts(charts, tab.dock, ChartMode::Fresh);
    else if (!charts.has_chart(1))
      charts.place(std::vector<ChartRenumber>{{1, 1}}, ChartMode::Fresh, nullptr);
    tab.id = ws.take_workspace_id();
    ws.tabs.push_back(std::move(tab));
    ws.active = 0;
    return;
  }
  // Keeps the same tab active where possible: with tab 3 active, closing tab 1 moves the index to
  // 2. Closing the active tab leaves the index on its successor, or on the new last tab if it was
  // the last.
  if (index < ws.active)
    --ws.active;
  else if (ws.active >= ws.tabs.size())
    ws.active = ws.tabs.size() - 1;
}

// Needs two tabs, so that one always remains in the strip. The dock is moved rather than copied,
// so its charts keep their ids and no states are set up; the workspace keeps its id too. The pin
// is not carried over.
void float_workspace(WorkspaceState& ws, size_t index) {
  if (ws.tabs.size() < 2 || index >= ws.tabs.size()) return;
  LiveTab tab = std::move(ws.tabs[index]);
  ws.tabs.erase(ws.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  ws.floating.push_back(
      FloatingWorkspace{std::move(tab.name), std::move(tab.dock), tab.locked, tab.id, std::move(tab.kept)});
  // With three tabs and the last one active, floating the first leaves two: the index is cut from
  // 2 to 1, which is still the same tab.
  if (ws.active >= ws.tabs.size())
    ws.active = ws.tabs.size() - 1;
  else if (index < ws.active)
    --ws.active;
}

void toggle_workspace_lock(WorkspaceState& ws, size_t index) {
  if (index < ws.tabs.size()) ws.tabs[index].locked = !ws.tabs[index].locked;
}

// A blank name keeps the old one. The pin is separate from the name and does not change.
void rename_workspace_tab(WorkspaceState& ws, size_t index, std::string_view text) {
  const std::string_view name = kit::trim(text);
  if (index < ws.tabs.size() && !name.empty()) ws.tabs[index].name = std::string(name);
}

// Only the link goes; the tab's dock and the saved layout stay as they are.
void unpin_workspace(WorkspaceState& ws, size_t index) {
  if (index < ws.tabs.size()) ws.tabs[index].linked_workspace_name.reset();
}

namespace {

// Steps 1 and 2 of applying a saved layout to one tab: its dock, with restored charts.
void load_layout_into(LiveTab& tab, ChartStates& charts, const WorkspaceLayout& layout) {
  auto dock = layout_for_preset(layout);
  if (!dock) return;
  // Works on a local dock: the tab receives it only once the charts have their new ids and their
  // states from the layout.
  restore_layout_charts(charts, *dock, ChartMode::Restore, &layout.charts);
  tab.dock = std::move(*dock);
}

}  // namespace

// Loads the layout into the tab at `index`, active or not, and then pins it. A name that matches
// no saved layout changes neither dock nor pin.
void pin_to_saved_layout(WorkspaceState& ws, ChartStates& charts, size_t index, std::string_view name) {
  if (index >= ws.tabs.size()) return;
  const auto j = find_saved_layout(ws, name);
  if (!j) return;
  load_layout_into(ws.tabs[index], charts, ws.saved_layouts[*j]);
  ws.tabs[index].linked_workspace_name = std::string(name);
}

// ---- layouts ----

std::optional<size_t> find_saved_layout(const WorkspaceState& ws, std::string_view name) {
  // Exact comparison; if several layouts share a name, the first one is found.
  for (size_t j = 0; j < ws.saved_layouts.size(); ++j)
    if (ws.saved_layouts[j].name == name) return j;
  return std::nullopt;
}

// The charts start fresh, and the tab's pin is not touched.
void apply_preset_layout(WorkspaceState& ws, ChartStates& charts, LayoutPreset preset) {
  LiveTab* tab = ws.active_tab();
  if (!tab) return;
  DockState dock = preset_layout(preset);
  restore_layout_charts(charts, dock, ChartMode::Fresh);
  tab->dock = std::move(dock);
}

void apply_saved_layout(WorkspaceState& ws, ChartStates& charts, size_t layout) {
  LiveTab* tab = ws.active_tab();
  if (!tab || layout >= ws.saved_layouts.size()) return;
  load_layout_into(*tab, charts, ws.saved_layouts[layout]);
  tab->linked_workspace_name = ws.saved_layouts[layout].name;
}

// Appends without looking for an equal name; the save dialog has settled that through save_target
// before it gets here. The tab is then pinned to the new layout.
void save_workspace_as_new(WorkspaceState& ws, const ChartStates& charts, std::string_view text) {
  LiveTab* tab = ws.active_tab();
  const std::string name(kit::trim(text));
  if (!tab || name.empty()) return;
  WorkspaceLayout layout = layout_from_tab(name, *tab);
  layout.charts = charts.collect(tab->dock);
  ws.saved_layouts.push_back(std::move(layout));
  ws.saved_layouts_changed = true;
  tab->linked_workspace_name = name;
}

namespace {

// The layout keeps its name. The preset is cleared, so that the layout is described by its dock
// alone.
void overwrite_from(WorkspaceLayout& layout, const LiveTab& tab, state::ChartStateMap charts) {
  layout.dock = tab.dock;
  layout.charts = std::move(charts);
  layout.preset.reset();
}

}  // namespace

// Works on a copy, so the saved layouts in `ws` stay unchanged. An index found in `ws` also fits
// the copy because nothing is added or removed. If two tabs are pinned to one layout, the later
// tab wins; a pin whose layout does not exist is skipped.
std::vector<WorkspaceLayout> layouts_with_pinned_tabs(
    const WorkspaceState& ws, const std::function<state::ChartStateMap(const DockState&)>& collect) {
  std::vector<WorkspaceLayout> out = ws.saved_layouts;
  for (const LiveTab& tab : ws.tabs) {
    if (!tab.linked_workspace_name) continue;
    if (auto j = find_saved_layout(ws, *tab.linked_workspace_name)) overwrite_from(out[*j], tab, collect(tab.dock));
  }
  return out;
}

void overwrite_saved_layout(WorkspaceState& ws, const ChartStates& charts, size_t layout) {
  LiveTab* tab = ws.active_tab();
  if (!tab || layout >= ws.saved_layouts.size()) return;
  overwrite_from(ws.saved_layouts[layout], *tab, charts.collect(tab->dock));
  ws.saved_layouts_changed = true;
  tab->linked_workspace_name = ws.saved_layouts[layout].name;
}

// Goes by the name of each tab, not by its pin, and pins the tab to the layout it was saved in.
// The search also sees layouts added earlier in the loop: two tabs called "Scalp" with no such
// layout yet give one added and one overwritten, and the second tab's dock remains. Tabs with a
// blank name are passed over.
SaveAllCounts save_all_workspaces(WorkspaceState& ws, const ChartStates& charts) {
  SaveAllCounts counts;
  for (LiveTab& tab : ws.tabs) {
    const std::string name(kit::trim(tab.name));
    if (name.empty()) continue;
    if (auto j = find_saved_layout(ws, name)) {
      overwrite_from(ws.saved_layouts[*j], tab, charts.collect(tab.dock));
      ++counts.overwritten;
    } else {
      WorkspaceLayout layout = layout_from_tab(name, tab);
      layout.charts = charts.collect(tab.dock);
      ws.saved_layouts.push_back(std::move(layout));
      ++counts.added;
    }
    tab.linked_workspace_name = name;
  }
  if (counts.added + counts.overwritten > 0) {
    ws.saved_layouts_changed = true;
    kit::logger("korvane_app::app")
        ->info("Saved all workspaces: {} new, {} overwritten", counts.added, counts.overwritten);
  }
  return counts;
}

// Stores the text as given; the manage dialog has already trimmed it and left out blank names.
void rename_saved_layout(WorkspaceState& ws, size_t layout, std::string_view text) {
  if (layout >= ws.saved_layouts.size()) return;
  ws.saved_layouts[layout].name = std::string(text);
  ws.saved_layouts_changed = true;
}

void delete_saved_layout(WorkspaceState& ws, size_t layout) {
  if (layout >= ws.saved_layouts.size()) return;
  ws.saved_layouts.erase(ws.saved_layouts.begin() + static_cast<std::ptrdiff_t>(layout));
  ws.saved_layouts_changed = true;
}

// The tab takes id 1, so the counter starts at 2. Chart 1 of the default layout keeps its number,
// and no chart state is set up here.
WorkspaceState startup_workspace_state() {
  WorkspaceState ws;
  ws.tabs.push_back(LiveTab{"Trading", default_trading_layout(), false, std::nullopt, 1});
  ws.active = 0;
  ws.next_workspace_id = 2;
  return ws;
}

void reset_workspace_to_default(WorkspaceState& ws, ChartStates& charts) {
  // Ids can restart as at startup because the tabs and the floating workspaces are both replaced,
  // so none of them keeps an older id.
  ws.tabs.assign(1, LiveTab{"Trading", default_trading_layout(), false, std::nullopt, 1});
  ws.active = 0;
  ws.next_workspace_id = 2;
  ws.floating.clear();
  ws.tabs_set_aside.clear();
  ws.floating_set_aside.clear();
  ws.kept_active.reset();
  ws.record_kept.clear();
  ws.saved_layouts.clear();
  // Nothing of the previous layouts is the user's own edit: the next cloud copy applies.
  ws.saved_layouts_changed = false;
  charts.reset_to_defaults();
}

// ---- lookups ----

std::optional<PanelPlace> find_panel(const WorkspaceState& ws, const PanelId& p, bool skip_locked) {
  // Tabs are searched before floating workspaces and the first hit is returned. The index in the
  // result counts within the list named by its OriginFrom value. Panels floating on their own are
  // not searched here.
  for (size_t i = 0; i < ws.tabs.size(); ++i) {
    if (skip_locked && ws.tabs[i].locked) continue;
    if (auto at = docking::find_tab(ws.tabs[i].dock, p))
      return PanelPlace{OriginFrom::WorkspaceTab, i, *at, ws.tabs[i].locked};
  }
  for (size_t i = 0; i < ws.floating.size(); ++i) {
    if (skip_locked && ws.floating[i].locked) continue;
    if (auto at = docking::find_tab(ws.floating[i].dock, p))
      return PanelPlace{OriginFrom::FloatingWorkspace, i, *at, ws.floating[i].locked};
  }
  return std::nullopt;
}

// Locked workspaces count as well, hence `false` for skip_locked.
bool panel_in_use(const WorkspaceState& ws, const PanelId& p) {
  return ws.is_floating_panel(p) || find_panel(ws, p, false).has_value();
}

void renumber_repeated_panels(WorkspaceState& ws) {
  // Start past every instance of kinds 1..4 in use, in tabs and floating workspaces alike.
  uint32_t top = ws.next_panel_instance == 0 ? 0 : ws.next_panel_instance - 1;
  auto each_dock = [&](auto&& f) {
    for (LiveTab& t : ws.tabs) f(t.dock);
    for (FloatingWorkspace& w : ws.floating) f(w.dock);
  };
  each_dock([&](DockState& d) {
    docking::for_each_tab(d, [&](PanelId& p) {
      // Charts are left out since their instance is the chart id. `top` can only rise: with a
      // counter of 5 and a highest instance of 9 the next one becomes 10, while with a highest of
      // 2 it stays 5.
      if (p.kind != PanelKind::Chart && docking::has_instance(p.kind)) top = std::max(top, p.instance);
    });
  });
  ws.next_panel_instance = top == std::numeric_limits<uint32_t>::max() ? top : top + 1;
  // A panel repeated inside one workspace gets a fresh instance; a repeated chart tab is
  // dropped, since its id is its chart and one chart is shown in one place.
  each_dock([&](DockState& d) {
    // A new set for each dock, so the same panel in two different workspaces is left alone.
    std::unordered_set<PanelId> seen;
    // Repeated charts are collected first and removed afterwards, so that the tree does not change
    // while it is being walked.
    std::vector<PanelId> drop;
    docking::for_each_tab(d, [&](PanelId& p) {
      if (!docking::has_instance(p.kind)) return;
      if (seen.contains(p)) {
        if (p.kind == PanelKind::Chart) {
          drop.push_back(p);
          return;
        }
        // Two panels of one kind, both with instance 0, and a counter of 3: the second becomes
        // instance 3 and the counter moves to 4.
        p.instance = ws.next_panel_instance++;
      }
      seen.insert(p);
    });
    // The first of each repeated chart stays; later copies go.
    for (const PanelId& p : drop) {
      // The search starts over for each entry because a removal can shift positions. A chart
      // present three times has two entries here; each takes away the last one found, and the
      // first remains.
      std::optional<docking::TabLocation> last;
      for (size_t s = 0; s < d.surfaces.size(); ++s)
        for (size_t n = 0; n < d.surfaces[s].tree.nodes.size(); ++n) {
          const auto& node = d.surfaces[s].tree.nodes[n];
          if (node.is_leaf())
            for (size_t k = 0; k < node.tabs.size(); ++k)
              if (node.tabs[k] == p) last = docking::TabLocation{s, n, k};
        }
      if (last) docking::remove_tab(d, *last);
    }
  });
}

// Tabs and floating workspaces are written in their current order, which matters because restored
// floating panels refer to their workspace by position. Workspace ids are not written; a restore
// hands out new ones. Chart states are not part of the record either and reach the restore
// separately.
state::LiveWorkspace live_workspace_record(const WorkspaceState& ws) {
  state::LiveWorkspace out;
  for (const LiveTab& t : ws.tabs) out.tabs.push_back({t.name, t.dock, t.locked, t.linked_workspace_name, t.kept});
  out.active = ws.active;
  out.tabs_set_aside = ws.tabs_set_aside;
  out.kept_active = ws.kept_active;
  out.kept = ws.record_kept;
  for (const FloatingWorkspace& f : ws.floating) out.floating.push_back({f.name, f.dock, f.locked, f.kept});
  out.floating_set_aside = ws.floating_set_aside;
  store_floating_panels(ws, out);
  return out;
}

namespace {

// How many charts of the record name each stored chart id.
std::map<uint32_t, int> chart_references(const state::LiveWorkspace& stored) {
  // Counts over the whole record: a chart id found in one tab and in one floating workspace gives
  // 2.
  std::map<uint32_t, int> refs;
  auto count = [&](const DockState& dock) {
    for (const PanelId& p : docking::all_tabs(dock))
      if (p.kind == PanelKind::Chart) ++refs[p.instance];
  };
  for (const state::LiveTab& t : stored.tabs) count(t.dock);
  for (const state::LiveFloatingTab& f : stored.floating) count(f.dock);
  return refs;
}

// Restore mode where the stored states named by one chart alone are moved, not copied.
void restore_charts_taking(ChartStates& charts, DockState& dock, ChartStateMap* stored,
                           const std::map<uint32_t, int>& refs) {
  // Without stored states there is nothing to move, and the ordinary restore does the work.
  if (stored == nullptr) return restore_layout_charts(charts, dock, ChartMode::Restore);
  // A state needed by two charts has to stay in `stored` for the second, so it goes through
  // `place`; one needed once can be taken out. The counts are kept by the ids of the record, hence
  // the lookup by old_id.
  std::vector<ChartRenumber> once, shared;
  for (const ChartRenumber& c : docking::renumber_charts(dock, first_new_chart_id(charts))) {
    const auto it = refs.find(c.old_id);
    (it != refs.end() && it->second == 1 ? once : shared).push_back(c);
  }
  if (!shared.empty()) charts.place(shared, ChartMode::Restore, stored);
  if (!once.empty()) charts.take(once, *stored);
}

}  // namespace

namespace {

// The charts of a dock by order of first appearance: a restore renumbers them in that order.
std::vector<uint32_t> charts_in_order(const DockState& dock) {
  std::vector<uint32_t> ids;
  for (const PanelId& p : docking::all_tabs(dock))
    if (p.kind == PanelKind::Chart && std::find(ids.begin(), ids.end(), p.instance) == ids.end())
      ids.push_back(p.instance);
  return ids;
}

// The stored floating panels float again, in the workspaces just restored from the same record.
void refloat_restored_panels(WorkspaceState& ws, const state::LiveWorkspace& stored) {
  for (const state::LiveFloatingPanel& f : stored.floating_panels.entries) {
    const bool from_tab = !f.from_floating_workspace;
    if ((from_tab ? stored.tabs.size() : stored.floating.size()) <= f.workspace) continue;
    // Positions are only comparable if the restored list is as long as the stored one; otherwise
    // the index could name a different workspace.
    if (from_tab ? ws.tabs.size() != stored.tabs.size() : ws.floating.size() != stored.floating.size()) continue;
    const DockState& was = from_tab ? stored.tabs[f.workspace].dock : stored.floating[f.workspace].dock;
    const DockState& now = from_tab ? ws.tabs[f.workspace].dock : ws.floating[f.workspace].dock;
    PanelId p = f.panel;
    if (p.kind == PanelKind::Chart) {
      // Charts got new ids in the restore, so the panel is matched by its place in the order: if
      // the stored charts 4 and 9 are now 12 and 13, a floating chart 9 becomes 13. With different
      // numbers of charts the places do not correspond, and the entry is skipped.
      const std::vector<uint32_t> old_ids = charts_in_order(was), new_ids = charts_in_order(now);
      const auto at = std::find(old_ids.begin(), old_ids.end(), p.instance);
      if (at == old_ids.end() || new_ids.size() != old_ids.size()) continue;
      p.instance = new_ids[static_cast<size_t>(at - old_ids.begin())];
    }
    // A panel the restored dock does not contain is not floated.
    if (docking::dock_contains(now, p)) refloat_panel(ws, p, f.window);
  }
}

}  // namespace

void restore_live_workspace(WorkspaceState& ws, ChartStates& charts, const state::LiveWorkspace& stored,
                            ChartStateMap* chart_states) {
  // Counted before the first dock is restored, since a state may be moved out only if no later
  // dock needs it.
  const std::map<uint32_t, int> refs = chart_references(stored);
  // An empty list of stored tabs leaves the current tabs in place, so the strip is not emptied.
  if (!stored.tabs.empty()) {
    std::vector<LiveTab> tabs;
    for (const state::LiveTab& t : stored.tabs)
      tabs.push_back(LiveTab{t.name, t.dock, t.locked, t.linked_workspace_name, ws.take_workspace_id(), t.kept});
    for (LiveTab& t : tabs) restore_charts_taking(charts, t.dock, chart_states, refs);
    ws.tabs = std::move(tabs);
    // A stored position past the end selects the last tab: 7 with three tabs becomes 2.
    ws.active = std::min<uint64_t>(stored.active, ws.tabs.size() - 1);
    ws.kept_active = stored.kept_active;
  } else if (stored.kept_active && !ws.tabs.empty()) {
    // Every stored tab set aside: the tabs shown stay, and the stored active one goes back.
    ws.active = std::min<uint64_t>(stored.kept_active->took, ws.tabs.size() - 1);
    ws.kept_active = stored.kept_active;
  }
  ws.tabs_set_aside = stored.tabs_set_aside;
  ws.floating_set_aside = stored.floating_set_aside;
  ws.record_kept = stored.kept;
  // Likewise, the current floating workspaces are replaced only if the record has some.
  if (!stored.floating.empty()) {
    ws.floating.clear();
    for (const state::LiveFloatingTab& f : stored.floating) {
      FloatingWorkspace fw{f.name, f.dock, f.locked, ws.take_workspace_id(), f.kept};
      // Each dock is numbered after the states of the previous one are in `charts`, so the ids of
      // successive docks do not overlap.
      restore_charts_taking(charts, fw.dock, chart_states, refs);
      ws.floating.push_back(std::move(fw));
    }
  }
  // Has to run before the panels are floated again, because that step looks them up in the docks
  // by their final ids.
  renumber_repeated_panels(ws);
  refloat_restored_panels(ws, stored);
  ws.floating_panels_set_aside = stored.floating_panels.set_aside;
}

}  // namespace korvane::workspaces
