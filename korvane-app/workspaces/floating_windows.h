#pragma once
// Floating workspaces and floating panels drawn as native windows of the GUI shell, one per
// record, re-declared every frame; their requests are applied after all of them.

#include <functional>

#include "korvane-app/shell/shell.h"
#include "korvane-app/workspaces/dock_view.h"
#include "korvane-app/workspaces/floating.h"

namespace korvane::workspaces {

// The native window keys: stable across frames, unique per workspace and per panel.
std::string floating_workspace_key(uint64_t id);
std::string floating_panel_key(const PanelId& p);

// Styles a freshly drawn context of a floating window (the theme style of the frame).
using StyleWindow = std::function<void(ImGuiContext*)>;

// One floating workspace window's content for this frame; fills `requests`.
void floating_workspace_window(DockContext& ctx, FloatingWorkspace& fw, FloatingRequests& requests, bool escape_pressed,
                               bool close_requested);
// One floating panel window's content; `outer` is where the window lies (geometry memory).
void floating_panel_window(DockContext& ctx, const FloatingPanel& fp, std::optional<shell::Rect> rect,
                           bool close_requested);
// The callback the shell's native window runs for a floating panel; sets `drawn`.
void floating_panel_viewport_body(DockContext& ctx, const FloatingPanel& fp, std::optional<shell::Rect> rect,
                                  bool close_requested, bool& drawn);

// Every floating workspace window, then every floating panel window (over a copy of the
// list), then the return requests and the floating workspaces' requests. Without native
// windows (headless, or a shell that cannot open them) they are drawn inside the main window.
void show_floating_windows(DockContext& ctx, ChartStates& charts, shell::FrameContext& frame,
                           const StyleWindow& style_window);

}  // namespace korvane::workspaces
