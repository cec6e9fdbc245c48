#pragma once
// Workspaces and the dock: the ids that follow a workspace when it floats and returns, the
// workspace being drawn, and the fullscreen binding.
#include <cstdint>
#include <optional>

namespace korvane::app {

using WorkspaceId = std::uint64_t;

struct WorkspacesState {
  WorkspaceId next_workspace_id = 1;  // taken by every new workspace, then incremented
  std::optional<WorkspaceId> drawn_workspace;
  std::optional<WorkspaceId> fullscreen_workspace;
};

inline WorkspaceId take_workspace_id(WorkspacesState& w) { return w.next_workspace_id++; }

}  // namespace korvane::app
