#pragma once
// The "panel_settings" section (PanelBundle) and the saved workspace layouts. Each member is
// read on its own: a member that fails is kept as it was stored and written back unchanged,
// and inside the lists and the chart map one bad entry is set aside without its neighbours.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvane-app/docking/dock_state.h"
#include "korvane-app/docking/panel_id.h"
#include "korvane-app/kept/kept_entries.h"
#include "korvane-app/state/chart_state.h"
#include "korvane-app/state/kept_members.h"
#include "korvane-app/state/names.h"
#include "korvane-app/state/panel_record_format.h"
#include "korvane-app/state/sections.h"
#include "korvane-app/state/stored_fields.h"

namespace korvane::state {

// A kind's record read member by member over its built-in record (read_members).
std::expected<MemberRead, kit::JsonError> read_record_members(const PanelRecordFormat& f, const kit::JsonValue& v,
                                                              kit::JsonSource src);

// One kind's records, in their written form.
struct PanelRecords {
  const PanelRecordFormat* format = nullptr;
  std::optional<kit::JsonValue> kind_default;
  KeptList<PanelEntry<kit::JsonValue>> by_id;
  KeptMembers default_kept;
  std::map<uint32_t, KeptMembers> by_id_kept;  // by entry id
};

// A tab or floating workspace without a readable name or dock is set aside whole; one whose
// other members do not read (or that a later build wrote) keeps them by the member rule.
struct LiveTab {
  std::string name;
  docking::DockState dock;
  bool locked = false;
  std::optional<std::string> linked_workspace_name;
  KeptMembers kept;
};
struct LiveFloatingTab {
  std::string name;
  docking::DockState dock;
  bool locked = false;
  KeptMembers kept;
};
// A panel floating in a window of its own. The panel itself is stored in the dock of the
// workspace it came from (where it goes back to), so a reader that does not know this entry
// shows it docked.
struct LiveFloatingPanel {
  docking::PanelId panel;
  bool from_floating_workspace = false;
  // Index into `tabs`, or `floating` when from a floating workspace; stored as the index among
  // the set-aside ones too.
  uint64_t workspace = 0;
  SavedWindowGeometry window;  // a position of null: not placed yet
};
struct LiveWorkspace {
  std::vector<LiveTab> tabs;
  uint64_t active = 0;  // into `tabs`; stored as the index among the set-aside tabs too
  // Tabs and floating workspaces that did not read, written back at their places; `active`
  // as stored while the workspace shows the tab it took when it named a set-aside one.
  std::vector<SetAside> tabs_set_aside, floating_set_aside;
  std::optional<docking::KeptActive> kept_active;
  KeptMembers kept;  // the record's own members that did not read, or a later build's
  std::vector<LiveFloatingTab> floating;
  KeptList<LiveFloatingPanel> floating_panels;  // written only when there are some
};
// The record alone (one member that does not read fails it); the panel settings' read keeps
// such a member by the member rule.
std::expected<LiveWorkspace, kit::JsonError> read_live_workspace(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue live_workspace_to_value(const LiveWorkspace& w);

struct PanelLinkEntry {
  docking::PanelId panel;
  uint8_t group = 1;
};
struct PanelSymbolEntry {
  docking::PanelId panel;
  std::string symbol;
};
struct AssetClassChartPrefs {
  bool prepost_market = false, prepost_highlight = false;
  Rgba8 prepost_highlight_color{255, 200, 0, 30};
  bool continuous_session = false;
};

struct PanelBundle {
  std::optional<int64_t> saved_at_ms;
  // One slot per record format the bundle was made with (panel_bundle_for), in that order.
  std::vector<PanelRecords> records;
  std::optional<LiveWorkspace> live_workspace;
  std::optional<Language> lang;
  std::optional<TimezoneMode> timezone;
  // None when the bundle does not carry the map (absent or null): the App's map then stays.
  std::optional<KeptMap<AssetClassChartPrefs>> asset_class_chart_prefs;
  std::optional<bool> default_email_alerts;
  ChartStateMap charts;
  KeptList<PanelLinkEntry> panel_link_groups;
  KeptList<PanelSymbolEntry> panel_manual_symbols;
  KeptList<std::string> last_open_workspaces;
  // Members that did not read: kept as stored (written back) with their errors.
  std::map<std::string, SetAside> set_aside;

  PanelRecords* records_of(docking::PanelKind kind);
  const PanelRecords* records_of(docking::PanelKind kind) const;
};

// An empty bundle with a slot for each of the kinds' records.
PanelBundle panel_bundle_for(std::span<const PanelRecordFormat> formats);

// Object form, or the array form of 8 to 15 fields in order; anything else fails. Everything
// inside is read member by member.
std::expected<PanelBundle, kit::JsonError> read_panel_bundle(const kit::JsonValue& v,
                                                             std::span<const PanelRecordFormat> formats,
                                                             kit::JsonSource src = kit::JsonSource::Tree);
kit::JsonValue panel_bundle_to_value(const PanelBundle& b);
// Every error met while reading (members, entries, charts), for the log.
std::vector<std::string> panel_bundle_errors(const PanelBundle& b);

// A saved workspace layout; `dock` absent stands for its preset.
struct WorkspaceLayout {
  std::string name;
  std::optional<std::string> preset;
  std::optional<docking::DockState> dock;
  ChartStateMap charts;
};
std::expected<WorkspaceLayout, kit::JsonError> read_workspace_layout(const kit::JsonValue& v, kit::JsonSource src);
kit::JsonValue workspace_layout_to_value(const WorkspaceLayout& w);
// The "workspaces" section: an unreadable layout is set aside and written back.
std::expected<KeptList<WorkspaceLayout>, kit::JsonError> read_workspace_layouts(
    const kit::JsonValue& v, kit::JsonSource src = kit::JsonSource::Tree);
kit::JsonValue workspace_layouts_to_value(const KeptList<WorkspaceLayout>& list);

}  // namespace korvane::state
