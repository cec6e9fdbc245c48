/*
 * Draws a workspace's dock area, or a single panel over all of it while that workspace has a
 * fullscreen panel. Both ways lead to dock_tab_ui, which records the active panel and calls the
 * body found in the panel registry. Fullscreen changes act on the shared FullscreenState at once,
 * whereas pop-outs and moves to a monitor are queued in WorkspaceState. drawing_workspace is set
 * only during draw_workspace_dock, and the fullscreen toggles read it to learn which workspace
 * they belong to.
 */
#include "korvane-app/workspaces/dock_view.h"

#include <imgui.h>

#include "korvane-app/panels/panel_context.h"
#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/workspaces/dock_panel_chrome.h"
#include "korvane-app/workspaces/monitors.h"
#include "korvane-core/kit/color.h"

namespace korvane::workspaces {

namespace {

// Adapts the dock's tab callbacks to the functions below; it lives for one draw and borrows the
// context.
class WorkspaceViewer final : public docking::TabViewer {
 public:
  WorkspaceViewer(DockContext& ctx, bool locked) : ctx_(ctx), locked_(locked) {}
  std::string title(const PanelId& p) override { return std::string(tab_title(p, ctx_.language)); }
  void body(const PanelId& p) override { dock_tab_ui(ctx_, p); }
  void context_menu(const PanelId& p) override { dock_tab_context_menu(ctx_, p); }
  bool closeable(const PanelId&) override { return !locked_; }
  bool on_close(const PanelId& p) override {
    if (locked_) return false;
    // Fullscreen is ended before the tab goes, or the overlay would go on showing a closed panel.
    if (ctx_.fullscreen.is_fullscreen_here(p)) ctx_.fullscreen.end();
    return true;
  }
  bool scroll_bars(const PanelId& p) override { return p.kind != PanelKind::Chart; }

 private:
  DockContext& ctx_;
  bool locked_;
};

}  // namespace

std::string_view tab_title(const PanelId& p, ui::Language lang) { return panels::panel_title(p.kind, lang); }

docking::DockStyle dock_style(const ui::ThemeColors& theme) {
  docking::DockStyle s = docking::DockStyle::from_current_style();
  s.tab_text = kit::to_imu32(theme.text0);
  return s;
}

void dock_tab_ui(DockContext& ctx, const PanelId& p) {
  // Hovering is enough to make a body the active one.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    ctx.active_panel = p;
    // Changes only over a chart, so the last hovered chart stays the active one while the pointer
    // is over other panels.
    if (p.kind == PanelKind::Chart) ctx.active_chart = p.instance;
    // Any mouse button counts here, while hovering alone never changes last_clicked_panel.
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button)
      if (ImGui::IsMouseClicked(button)) ctx.last_clicked_panel = p;
  }
  const panels::PanelRow& row = panels::panel_row(p.kind);
  // The context's pointers may be null, and PanelContext takes references, so all four are tested
  // before they are dereferenced. Without them, or without a body, the panel's name is shown
  // instead.
  if (row.body && ctx.theme && ctx.services && ctx.window_states && ctx.requests) {
    panels::PanelContext panel{p, *ctx.theme, ctx.language, *ctx.services, *ctx.window_states, *ctx.requests};
    // Declared outside the if because panel.chrome points into it and must stay valid until
    // row.body returns. It is built only when link state exists.
    std::optional<DockPanelChrome> chrome;
    if (ctx.links) panel.chrome = &chrome.emplace(ctx, *ctx.links);
    row.body(panel);
  } else {
    ImGui::TextDisabled("%s", std::string(panels::panel_display_name(p.kind)).c_str());
  }
}

void dock_tab_context_menu(DockContext& ctx, const PanelId& p) {
  FullscreenState& fs = ctx.fullscreen;
  if (fs.is_fullscreen_here(p)) {
    if (ImGui::Button("▢  Exit fullscreen")) {
      fs.end();
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Drop the fullscreen overlay and return to the dock layout (Esc).");
  } else {
    if (ImGui::Button("▣  Fullscreen this panel")) {
      fs.panel = p;
      fs.workspace = fs.drawing_workspace;
      ImGui::CloseCurrentPopup();
    }
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Hide all other panels and let this one fill the dock area. Click the icon at the right of the tab strip — "
          "or "
          "press Esc — to exit.");
  }
  if (ImGui::Button("↗  Pop Out to New Window")) {
    // Ended first so that the panel does not stay in the overlay once it has its own window. The
    // test compares the panel alone, not the workspace.
    if (fs.panel == p) fs.end();
    ctx.ws.pop_out_requests.push_back(p);
    ImGui::CloseCurrentPopup();
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Eject this panel into a floating OS window that can be moved to another display.");
  if (ImGui::BeginMenu("→  Send to Monitor")) {
    send_to_monitor_menu(ctx, p);
    ImGui::EndMenu();
  }
}

void send_to_monitor_menu(DockContext& ctx, const PanelId& p) {
  WorkspaceState& ws = ctx.ws;
  // The list is kept in the workspace state and fetched when empty, so a result without monitors
  // is asked for again on the next draw.
  if (ws.monitors.empty()) ws.monitors = list_monitors();
  if (ws.monitors.empty()) {
    ImGui::TextUnformatted("(no monitors detected)");
    return;
  }
  // Replaces the list before the loop starts; doing so inside it would invalidate the reference m.
  if (ImGui::Button("⟳ Refresh list")) ws.monitors = list_monitors();
  ImGui::Dummy({0, 3});
  ImGui::Separator();
  ImGui::Dummy({0, 3});
  for (const Monitor& m : ws.monitors) {
    if (ImGui::Button(monitor_caption(m).c_str())) {
      if (ctx.fullscreen.panel == p) ctx.fullscreen.end();
      ws.send_to_monitor_requests.emplace_back(p, m.index);
      ImGui::CloseCurrentPopup();
    }
  }
}

void toggle_panel_fullscreen(FullscreenState& fs, const PanelId& p) {
  if (fs.is_fullscreen_here(p)) {
    fs.end();
  } else {
    fs.panel = p;
    fs.workspace = fs.drawing_workspace;
  }
}

void panel_fullscreen_control(DockContext& ctx, const PanelId& p) {
  const bool exit_look = ctx.fullscreen.is_fullscreen_here(p);
  // Mixes kind and instance so that panels of different kinds with the same instance get different
  // ids: kind 2, instance 3 gives 15841.
  ImGui::PushID(static_cast<int>(static_cast<uint32_t>(p.kind) * 7919u + p.instance));
  if (ctx.theme && ui::fullscreen_toggle_button(*ctx.theme, exit_look)) toggle_panel_fullscreen(ctx.fullscreen, p);
  ImGui::PopID();
}

void draw_workspace_dock(DockContext& ctx, DockState& dock, bool locked, uint64_t workspace_id, const char* gui_id,
                         bool escape_pressed) {
  FullscreenState& fs = ctx.fullscreen;
  // Has to be set before any body or menu runs, since they copy it into fs.workspace when they
  // turn fullscreen on.
  fs.drawing_workspace = workspace_id;
  // Handled before the test below, so Escape brings the dock back in this same draw.
  if (fs.workspace == workspace_id && !fs.panel.is_none() && escape_pressed) fs.end();
  if (fs.workspace == workspace_id && !fs.panel.is_none()) {
    // A copy, because the body can end fullscreen through its header control and so change
    // fs.panel while it is being drawn.
    const PanelId p = fs.panel;
    ImGui::PushID(gui_id);
    // The central area draws no fill of its own: the panel gets the theme's, as in a leaf.
    const ImVec2 at = ImGui::GetCursorScreenPos(), avail = ImGui::GetContentRegionAvail();
    ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + avail.x, at.y + avail.y),
                                              ImGui::GetColorU32(ImGuiCol_WindowBg));
    ImGui::BeginChild("##fullscreen", {0, 0}, false, ImGuiWindowFlags_NoSavedSettings);
    dock_tab_ui(ctx, p);
    ImGui::EndChild();
    ImGui::PopID();
  } else {
    WorkspaceViewer viewer(ctx, locked);
    const docking::DockStyle style = ctx.theme ? dock_style(*ctx.theme) : docking::DockStyle::from_current_style();
    const docking::DockFrame frame =
        docking::draw_dock_area(gui_id, dock, viewer, docking::DockSwitches::for_lock(locked), style);
    // Applied after the area is drawn, from the frame it returned and with the same style.
    docking::apply_dock_actions(dock, frame, style);
  }
  // Covers a panel made fullscreen outside a draw, when drawing_workspace was empty: the next
  // workspace drawn adopts it, and the overlay appears on its following draw.
  if (!fs.panel.is_none() && !fs.workspace) fs.workspace = workspace_id;
  if (fs.panel.is_none()) fs.workspace.reset();
  // Cleared so that a toggle made between draws is not credited to this workspace.
  fs.drawing_workspace.reset();
}

}  // namespace korvane::workspaces
