#pragma once
// The dock of one workspace as the terminal shows it: tab titles in the UI language, the
// tab viewer that draws every panel through one body table, the tab context menu (full
// screen, pop-out, send to monitor), locked docks and the fullscreen panel.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvane-app/docking/dock_area.h"
#include "korvane-app/panels/services.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::linking {
struct LinkState;
}

namespace korvane::panels {
class WindowStates;
class RequestSink;
}  // namespace korvane::panels

namespace korvane::workspaces {

// The title of a panel's dock tab (the registry's): localized for most kinds, never with the instance.
std::string_view tab_title(const PanelId& p, ui::Language lang);

// The fullscreen panel and the workspace it belongs to: off (no panel), requested (a panel,
// no workspace yet) or on in one workspace.
struct FullscreenState {
  PanelId panel = PanelId::none();
  std::optional<uint64_t> workspace;
  std::optional<uint64_t> drawing_workspace;  // the workspace whose dock is being drawn
  // The panel is the fullscreen panel of the workspace being drawn.
  bool is_fullscreen_here(const PanelId& p) const {
    return !panel.is_none() && panel == p && workspace == drawing_workspace;
  }
  void end() {
    panel = PanelId::none();
    workspace.reset();
  }
};

// What the tab viewer needs of the application to draw a panel through its registry row (the
// services windows read, their states, the request sink) and the panel under the pointer.
// Without them (or for a kind whose row has no body) a panel shows its name.
struct DockContext {
  WorkspaceState& ws;
  FullscreenState& fullscreen;
  ui::Language language = ui::Language::English;
  const ui::ThemeColors* theme = nullptr;
  PanelId active_panel = PanelId::none();
  std::optional<uint32_t> active_chart;
  const panels::Services* services = nullptr;
  panels::WindowStates* window_states = nullptr;
  panels::RequestSink* requests = nullptr;
  // The link groups the panel headers' choosers change; without it headers show no controls.
  linking::LinkState* links = nullptr;
  // The panel whose body was last clicked (any button): what the close-panel hotkey closes.
  PanelId last_clicked_panel = PanelId::none();
};

// Draws one panel's body, noting the hovered panel (and chart) as the active one and a clicked
// one as the last clicked.
void dock_tab_ui(DockContext& ctx, const PanelId& p);

// The dock area of one workspace (main window or a floating workspace's window) inside the
// current window: Escape ends a fullscreen of this workspace, a fullscreen panel is drawn
// alone, else the dock with the switches of its lock; the dock's actions are applied after.
void draw_workspace_dock(DockContext& ctx, DockState& dock, bool locked, uint64_t workspace_id, const char* gui_id,
                         bool escape_pressed);

// The program's items of a tab's context menu.
void dock_tab_context_menu(DockContext& ctx, const PanelId& p);
// The "Send to Monitor" submenu's content.
void send_to_monitor_menu(DockContext& ctx, const PanelId& p);

// Enters full screen for the panel in the workspace being drawn, or leaves it.
void toggle_panel_fullscreen(FullscreenState& fs, const PanelId& p);

void panel_fullscreen_control(DockContext& ctx, const PanelId& p);

// The dock style of the frame: derived from the GUI style, tab texts in text0.
docking::DockStyle dock_style(const ui::ThemeColors& theme);

}  // namespace korvane::workspaces
