/*
 * Draws the floating workspaces and panels of the frame, in native windows where the shell
 * provides them and otherwise inside the main window. Each gets a host window, a header with its
 * buttons, and then its dock or panel body. Buttons, menus and close controls only queue requests:
 * those for workspaces go into a FloatingRequests made for the frame, panel returns into the
 * workspace state. show_floating_windows applies both after the last window, since the lists being
 * drawn must not change before that.
 */
#include "korvane-app/workspaces/floating_windows.h"
#include "korvane-app/workspaces/workspace_texts.h"

#include <imgui.h>

#include "korvane-app/registry/panel_registry.h"
#include "korvane-app/ui/icon_glyphs.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"

namespace korvane::workspaces {

namespace {

constexpr uint16_t kNewChart = 76, kReturnWorkspaceHint = 688, kLockedNote = 692, kView = 53, kWorkspace = 519,
                   kReturnPanelHint = 685;

std::string t(uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }

void spacer_separator() {
  ImGui::Dummy({0, 3});
  ImGui::Separator();
  ImGui::Dummy({0, 3});
}

// Reads the key from the current ImGui context, so it must be called after switching to the
// window's own context. The false ignores key repeat, so holding Escape counts once.
bool escape_in_this_context() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

void view_menu(DockContext& ctx, uint64_t id, FloatingRequests& req) {
  using Kind = FloatingWorkspaceAction::Kind;
  // Only the workspace id and the kind are queued. The chart id is chosen when the action is
  // applied.
  if (ImGui::MenuItem(t(kNewChart, ctx.language).c_str())) req.actions.push_back({id, Kind::NewChart, {}, {}, {}});
  spacer_separator();
  // Kinds open several times are captioned with their English display name, the others with
  // their title in the UI language.
  for (PanelKind kind : docking::view_menu_kinds()) {
    if (!docking::panel_kind_info(kind).floating_menu) continue;
    const bool multiple = panels::panel_multiple(kind);
    // The part after ## is not shown but keeps the item ids apart, even if two kinds have the same
    // caption.
    const std::string caption =
        std::string(multiple ? panels::panel_display_name(kind) : panels::panel_title(kind, ctx.language)) + "##add" +
        std::string(panels::panel_row(kind).key);
    // An instance number is used up only on a click, and only by kinds that can be open several
    // times. The others use instance 0, so adding one that the dock already holds changes nothing.
    if (ImGui::MenuItem(caption.c_str()))
      req.actions.push_back(
          {id, Kind::AddPanel, {}, {}, docking::panel(kind, multiple ? ctx.ws.next_panel_instance++ : 0)});
  }
}

void workspace_menu(DockContext& ctx, uint64_t id, FloatingRequests& req) {
  using Kind = FloatingWorkspaceAction::Kind;
  for (size_t i = 0; i < std::size(kLayoutPresets); ++i)
    if (ImGui::MenuItem(t(kPresetKeys[i], ctx.language).c_str()))
      req.actions.push_back({id, Kind::ApplyLayout, preset_layout(kLayoutPresets[i]), {}, {}});
  if (ctx.ws.saved_layouts.empty()) return;
  spacer_separator();
  for (size_t j = 0; j < ctx.ws.saved_layouts.size(); ++j) {
    const WorkspaceLayout& l = ctx.ws.saved_layouts[j];
    // The index in the id separates saved layouts that share a name.
    if (!ImGui::MenuItem((l.name + "##layout" + std::to_string(j)).c_str())) continue;
    // A layout that yields no dock queues nothing. The saved chart states travel with the action,
    // whereas the presets above carry none.
    if (auto dock = layout_for_preset(l))
      req.actions.push_back({id, Kind::ApplyLayout, std::move(*dock), l.charts, {}});
  }
}

// A window filling the current context's display (a native window), or an ordinary window
// inside the main window when none could be opened.
bool begin_host(const std::string& title, const std::string& key, bool native, bool* open, ImVec2 size) {
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
  if (native) {
    // Position and size are set on each frame, so the host follows the native window as it is
    // resized.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    flags |= ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus;
    return ImGui::Begin(("##" + key).c_str(), nullptr, flags);
  }
  ImGui::SetNextWindowSize(size, ImGuiCond_FirstUseEver);
  // With ### the window's identity comes from the key alone, so a renamed workspace keeps its
  // position and size. The size given applies on first use only. ImGui::End must follow whatever
  // Begin returns.
  return ImGui::Begin((title + "###" + key).c_str(), open, flags);
}

// The name that heads a floating window: 12-point strong text.
void header_title(const DockContext& ctx, std::string_view name) {
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(name, 12.0f, (ctx.theme ? *ctx.theme : ui::default_theme()).text0, ui::FontFamily::Bold);
}

}  // namespace

std::string floating_workspace_key(uint64_t id) { return "float_ws:" + std::to_string(id); }

// The instance is added only for kinds that can be open several times, so two charts get different
// keys. The key identifies both the native window and the ImGui host, and must stay the same from
// frame to frame.
std::string floating_panel_key(const PanelId& p) {
  const panels::PanelRow& row = panels::panel_row(p.kind);
  return "float_panel:" + std::string(row.key) + (row.multiple ? ":" + std::to_string(p.instance) : std::string());
}

void floating_workspace_window(DockContext& ctx, FloatingWorkspace& fw, FloatingRequests& req, bool escape_pressed,
                               bool close_requested) {
  const uint64_t id = fw.id;
  const ui::ThemeColors* theme = ctx.theme;
  ImGui::PushID(("floating_workspace_header" + std::to_string(id)).c_str());
  header_title(ctx, fw.name);
  ImGui::SameLine(0, 8);
  // Covers only the two menus that change the dock. The lock and dock buttons come after
  // EndDisabled, so a locked workspace can still be unlocked or docked back.
  ImGui::BeginDisabled(fw.locked);
  if (ImGui::Button((t(kView, ctx.language) + "##view_button").c_str())) ImGui::OpenPopup("##view");
  if (ImGui::BeginPopup("##view")) {
    view_menu(ctx, id, req);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  if (ImGui::Button((t(kWorkspace, ctx.language) + "##workspace_button").c_str())) ImGui::OpenPopup("##workspace");
  if (ImGui::BeginPopup("##workspace")) {
    workspace_menu(ctx, id, req);
    ImGui::EndPopup();
  }
  ImGui::EndDisabled();
  if (fw.locked) {
    ImGui::SameLine(0, 8);
    const ImVec4 warn = theme ? ImGui::ColorConvertU32ToFloat4(kit::to_imu32(theme->warning)) : ImVec4(1, 0.7f, 0, 1);
    ImGui::TextColored(warn, KORVANE_GLYPH_LOCK " %s", t(kLockedNote, ctx.language).c_str());
  }
  // Right to left: "↩ Dock", then the lock button to its left.
  const std::string lock_label = t(fw.locked ? kUnlock : kLock, ctx.language) + "##lock";
  const float dock_w = ImGui::CalcTextSize("↩ Dock").x + ImGui::GetStyle().FramePadding.x * 2;
  // The true argument leaves "##lock" out of the measured width, as the button does not show it.
  const float lock_w = ImGui::CalcTextSize(lock_label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
  // The 8 allows for the gap between the two buttons: with a right edge at 1280 and widths of 60
  // and 70, the lock button starts at 1280 - 60 - 70 - 8 = 1142. In a narrow window the cursor
  // position wins, so the buttons do not cover the header.
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - dock_w - lock_w - 8, ImGui::GetCursorPosX()));
  // The toggle is applied after drawing, so fw.locked keeps one value for the header and the dock
  // within this frame.
  if (ImGui::Button(lock_label.c_str())) req.lock_toggles.push_back(id);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(kLockHint, ctx.language).c_str());
  ImGui::SameLine();
  if (ImGui::Button("↩ Dock")) req.dock_back.push_back(id);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(kReturnWorkspaceHint, ctx.language).c_str());
  ImGui::PopID();
  ImGui::Separator();
  const std::string dock_id = "korvane_float_dock" + std::to_string(id);
  draw_workspace_dock(ctx, fw.dock, fw.locked, id, dock_id.c_str(), escape_pressed);
  // Closing the window docks the workspace back rather than discarding it. If the button was
  // pressed in the same frame, the repeated id is removed when the requests are applied.
  if (close_requested) req.dock_back.push_back(id);
}

void floating_panel_window(DockContext& ctx, const FloatingPanel& fp, std::optional<shell::Rect> rect,
                           bool close_requested) {
  // Refreshed on each frame that supplies a rectangle, so the latest place and size are there for
  // the next pop-out and for storing the workspace.
  if (rect) {
    ctx.ws.window_geometries[fp.panel] =
        SavedWindowGeometry{rect->x, rect->y, rect->width, rect->height, fp.fullscreen};
  }
  ImGui::PushID(("floating_panel_header" + floating_panel_key(fp.panel)).c_str());
  header_title(ctx, panels::panel_display_name(fp.panel.kind));
  const float dock_w = ImGui::CalcTextSize("↩ Dock").x + ImGui::GetStyle().FramePadding.x * 2;
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - dock_w, ImGui::GetCursorPosX()));
  if (ImGui::Button("↩ Dock")) ctx.ws.return_requests.push_back(fp.panel);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t(kReturnPanelHint, ctx.language).c_str());
  ImGui::PopID();
  ImGui::Separator();
  // The child takes the remaining space. A chart's child has no scrollbars and does not scroll
  // with the wheel; other panels can scroll in both directions.
  ImGui::BeginChild(("##body" + floating_panel_key(fp.panel)).c_str(), {0, 0}, false,
                    fp.panel.kind == PanelKind::Chart
                        ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse
                        : ImGuiWindowFlags_HorizontalScrollbar);
  dock_tab_ui(ctx, fp.panel);
  ImGui::EndChild();
  if (close_requested) ctx.ws.return_requests.push_back(fp.panel);
}

void floating_panel_viewport_body(DockContext& ctx, const FloatingPanel& fp, std::optional<shell::Rect> rect,
                                  bool close_requested, bool& drawn) {
  floating_panel_window(ctx, fp, rect, close_requested);
  // Tells the caller that the body has been drawn this frame, so it does not draw it again inside
  // the main window.
  drawn = true;
}

void show_floating_windows(DockContext& ctx, ChartStates& charts, shell::FrameContext& frame,
                           const StyleWindow& style_window) {
  FloatingRequests req;
  const shell::Rect main = frame.main_window_rect();
  // Floating workspaces: by index, since the list is only changed after all windows.
  for (size_t i = 0; i < ctx.ws.floating.size(); ++i) {
    FloatingWorkspace& fw = ctx.ws.floating[i];
    const std::string key = floating_workspace_key(fw.id);
    const shell::Rect initial{main.x + 40.0f, main.y + 40.0f, 1280.0f, 800.0f};
    shell::NativeWindowView view = frame.native_window(key, fw.name, initial, {480, 320, false});
    if (view.gui) {
      // The window's own context is current until this block ends, so styling, the Escape test,
      // Begin and End must all stay inside it.
      shell::ContextScope scope(view.gui);
      if (style_window) style_window(view.gui);
      const bool escape = escape_in_this_context();
      if (begin_host(fw.name, key, true, nullptr, {}))
        floating_workspace_window(ctx, fw, req, escape, view.close_requested);
      ImGui::End();
    } else {
      bool open = true;
      // Without a native window the main context is shared, so Escape counts only while some ImGui
      // window has the focus.
      const bool escape = ImGui::IsWindowFocused(ImGuiFocusedFlags_AnyWindow) && escape_in_this_context();
      // Begin returns false for a collapsed window, whose body is then skipped. Its close button
      // can still clear open, so the else branch queues the dock-back that the body would have
      // queued.
      if (begin_host(fw.name, key, false, &open, {960, 600}))
        floating_workspace_window(ctx, fw, req, escape, !open);
      else if (!open)
        req.dock_back.push_back(fw.id);
      ImGui::End();
    }
  }
  // Iterating over a copy keeps fp valid even if drawing a panel body changes the list.
  const std::vector<FloatingPanel> panels = ctx.ws.floating_panels;
  for (const FloatingPanel& fp : panels) {
    const std::string key = floating_panel_key(fp.panel);
    const std::string title(panels::panel_display_name(fp.panel.kind));
    // A panel without a position opens 60 units in from the main window's corner. The size is
    // raised to the same 320 x 240 that is passed as the native window's minimum.
    const shell::Rect initial{fp.position ? fp.position->x : main.x + 60.0f,
                              fp.position ? fp.position->y : main.y + 60.0f, std::max(fp.width, 320.0f),
                              std::max(fp.height, 240.0f)};
    shell::NativeWindowView view = frame.native_window(key, title, initial, {320, 240, fp.fullscreen});
    bool drawn = false;
    if (view.gui) {
      shell::ContextScope scope(view.gui);
      if (style_window) style_window(view.gui);
      if (begin_host(title, key, true, nullptr, {}))
        floating_panel_viewport_body(ctx, fp, view.rect, view.close_requested, drawn);
      ImGui::End();
    }
    if (!drawn) {
      // No native window this frame: the panel is drawn inside the main window.
      bool open = true;
      // Applies on first use only, so the user can move the window afterwards. Its actual place is
      // read back below and remembered.
      ImGui::SetNextWindowPos({initial.x, initial.y}, ImGuiCond_FirstUseEver);
      if (begin_host(title, key, false, &open, {initial.width, initial.height})) {
        const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
        floating_panel_window(ctx, fp, shell::Rect{p.x, p.y, s.x, s.y}, !open);
      } else if (!open) {
        ctx.ws.return_requests.push_back(fp.panel);
      }
      ImGui::End();
    }
  }
  // Both calls add to and erase from lists that the loops above walk through, so they wait until
  // the last window is done. Panels go first: one returning to a floating workspace that is being
  // docked back enters its dock and moves along with it.
  apply_return_requests(ctx.ws);
  apply_floating_workspace_requests(ctx.ws, charts, std::move(req));
}

}  // namespace korvane::workspaces
