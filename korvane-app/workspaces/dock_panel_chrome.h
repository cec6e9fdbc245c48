#pragma once
// The header line of the account-side panels: title, count, and at the right end the
// fullscreen control, the pop-out button and the link-group dot.

#include <cstddef>
#include <string_view>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/panels/panel_chrome.h"
#include "korvane-app/workspaces/dock_view.h"

namespace korvane::workspaces {

// `id_text` keeps the link-group chooser of each panel kind apart ("positions", "history", ...).
void panel_header_row(std::string_view title, std::size_t count, const docking::PanelId& panel, DockContext& dock,
                      linking::LinkState& links, std::string_view id_text);

// One header control at the cursor.
void panel_header_control(panels::HeaderControl which, const docking::PanelId& panel, DockContext& dock,
                          linking::LinkState& links, std::string_view id_text);
float panel_header_control_width(panels::HeaderControl which, const docking::PanelId& panel, const DockContext& dock);
float panel_header_control_height(panels::HeaderControl which);

// The header controls the dock gives the registry's panels.
class DockPanelChrome final : public panels::PanelChrome {
 public:
  DockPanelChrome(DockContext& dock, linking::LinkState& links) : dock_(dock), links_(links) {}
  void header_row(std::string_view title, std::size_t count, const docking::PanelId& panel,
                  std::string_view id_text) override {
    panel_header_row(title, count, panel, dock_, links_, id_text);
  }
  void control(panels::HeaderControl which, const docking::PanelId& panel, std::string_view id_text) override {
    panel_header_control(which, panel, dock_, links_, id_text);
  }
  float control_width(panels::HeaderControl which, const docking::PanelId& panel) const override {
    return panel_header_control_width(which, panel, dock_);
  }
  float control_height(panels::HeaderControl which) const override { return panel_header_control_height(which); }

 private:
  DockContext& dock_;
  linking::LinkState& links_;
};

// The pop-out button of a panel: nothing while it floats; a click queues the pop-out request.
void panel_pop_out_button(const ui::ThemeColors& colors, const docking::PanelId& panel, WorkspaceState& ws);

}  // namespace korvane::workspaces
