#pragma once
// The "Save Workspace" and "Manage Workspaces" dialogs: their bodies return what the user
// asked for in the frame; the outcome is applied after the window (apply_*_outcome).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/theme.h"
#include "korvane-app/workspaces/workspace_model.h"

namespace korvane::workspaces {

struct SaveDialogState {
  bool open = false;
  std::string save_name;
  bool focus_name = true;  // the name field takes the keyboard when next drawn, once
};
struct SaveOutcome {
  std::optional<size_t> overwrite;
  bool save_new = false;
  bool cancel = false;
};

struct ManageDialogState {
  bool open = false;
  std::optional<size_t> rename_row;
  std::string rename_buffer;
  bool focus_rename = false;  // the rename field takes the keyboard when next drawn, once
};
struct ManageOutcome {
  std::optional<std::pair<size_t, std::string>> rename;
  std::optional<size_t> remove;
};

// "Save Workspace…": opens the dialog with the active tab's pin, else its name.
void open_save_dialog(SaveDialogState& s, const WorkspaceState& ws);
void open_manage_dialog(ManageDialogState& s);

// The target of the primary button for the typed name: a saved layout of that exact
// (trimmed) name, or a new one; nothing for a blank name.
struct SaveTarget {
  bool usable = false;
  std::optional<size_t> overwrite;
};
SaveTarget save_target(const WorkspaceState& ws, std::string_view save_name);

SaveOutcome save_workspace_dialog(const WorkspaceState& ws, SaveDialogState& s, const ui::ThemeColors& theme,
                                  ui::Language lang, bool enter_pressed, bool escape_pressed);
// window_closed: the window's own close button was used.
void apply_save_outcome(WorkspaceState& ws, const ChartStates& charts, SaveDialogState& s, const SaveOutcome& o,
                        bool window_closed);

ManageOutcome manage_workspaces_dialog(const WorkspaceState& ws, ManageDialogState& s, const ui::ThemeColors& theme,
                                       ui::Language lang, bool enter_pressed, bool escape_pressed);
void apply_manage_outcome(WorkspaceState& ws, ManageDialogState& s, const ManageOutcome& o, bool window_closed);

// Each window with its frame, drawn while open, its outcome applied after it.
void show_save_workspace_dialog(WorkspaceState& ws, const ChartStates& charts, SaveDialogState& save,
                                const ui::ThemeColors& theme, ui::Language lang, bool enter_pressed,
                                bool escape_pressed);
void show_manage_workspaces_dialog(WorkspaceState& ws, ManageDialogState& manage, const ui::ThemeColors& theme,
                                   ui::Language lang, bool enter_pressed, bool escape_pressed);

}  // namespace korvane::workspaces
