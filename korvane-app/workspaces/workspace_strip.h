#pragma once
// The workspace tab strip above the dock, its per-tab menu, and the layout items of the
// Workspace menu. The strip only raises requests (applied after it by apply_strip_requests)
// and edits fields of existing tabs.

#include <cstddef>
#include <optional>
#include <string>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::workspaces {

struct RenameState {
  bool renaming = false;
  size_t rename_index = 0;
  std::string rename_buffer;
};

struct StripRequests {
  std::optional<size_t> switch_to;
  bool new_tab = false;
  std::optional<size_t> duplicate;
  std::optional<size_t> close;
  std::optional<size_t> float_tab;
};

// Draws the row; `charts` serves the menu's "Pin to workspace…", which applies at once.
void workspace_tab_strip(WorkspaceState& ws, ChartStates& charts, RenameState& rename, StripRequests& requests,
                         const ui::ThemeColors& theme, ui::Language lang, bool enter_pressed, bool escape_pressed);
// Applies the strip's requests in their fixed order: switch, new, duplicate, close, float.
void apply_strip_requests(WorkspaceState& ws, ChartStates& charts, const StripRequests& requests);

}  // namespace korvane::workspaces
