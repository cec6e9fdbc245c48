#pragma once
// The header line of the account-side panels: title, count, and at the right end the
// fullscreen control, the pop-out button and the link-group dot.

#include <cstddef>
#include <string_view>

#include "korvane-app/linking/link_groups.h"
#include "korvane-app/workspaces/dock_view.h"

namespace korvane::workspaces {

// `id_text` keeps the link-group chooser of each panel kind apart ("positions", "history", ...).
void panel_header_row(std::string_view title, std::size_t count, const docking::PanelId& panel, DockContext& dock,
                      linking::LinkState& links, std::string_view id_text);

// The pop-out button of a panel: nothing while it floats; a click queues the pop-out request.
void panel_pop_out_button(const ui::ThemeColors& colors, const docking::PanelId& panel, WorkspaceState& ws);

}  // namespace korvane::workspaces
