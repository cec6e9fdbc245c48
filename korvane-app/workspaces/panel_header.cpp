/*
 * Draws a one-line panel header at the ImGui cursor, with the title from the left and the controls
 * at explicit positions from the right; a click ends as a queued pop-out request in the workspace
 * state or as a changed link group.
 */
#include "korvane-app/workspaces/panel_header.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/linking/link_controls.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::workspaces {

void panel_pop_out_button(const ui::ThemeColors& colors, const docking::PanelId& panel, WorkspaceState& ws) {
  const bool floating = ws.is_floating_panel(panel);
  // Kind and instance together form the widget id, so two panels of one kind keep separate
  // buttons.
  const std::string id = fmt::format("pop_out_{}_{}", static_cast<std::uint32_t>(panel.kind), panel.instance);
  if (ui::pop_out_button(colors, id, floating) && !floating) ws.pop_out_requests.push_back(panel);
}

void panel_header_row(std::string_view title, std::size_t count, const docking::PanelId& panel, DockContext& dock,
                      linking::LinkState& links, std::string_view id_text) {
  const ui::ThemeColors& colors = *dock.theme;
  const float row_h = ImGui::GetFrameHeight();
  const float left = ImGui::GetCursorPosX();
  const float right = left + ImGui::GetContentRegionAvail().x;
  const float y = ImGui::GetCursorPosY();
  const ImVec2 t = ui::measure_text(title, 9.5f);
  ImGui::SetCursorPosY(y + (row_h - t.y) * 0.5f);
  ui::text_at_size(kit::to_upper(title), 9.5f, colors.text2);
  if (count > 0) {
    ImGui::SameLine();
    ui::text_at_size(fmt::format("({})", count), 9.5f, colors.text3);
  }
  // From the right edge inwards: fullscreen, pop-out, link dot.
  float x = right - 16.0f;
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(x, y + (row_h - 16.0f) * 0.5f));
  workspaces::panel_fullscreen_control(dock, panel);
  // With the right edge at 400 and a row height of 20, the three controls start at 384, 362 and
  // 338.
  x -= 4.0f + 18.0f;
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(x, y + (row_h - 18.0f) * 0.5f));
  panel_pop_out_button(colors, panel, dock.ws);
  x -= 4.0f + row_h;
  ImGui::SameLine();
  // In a narrow panel the dot stops at the left edge rather than moving past it.
  ImGui::SetCursorPos(ImVec2(std::max(left, x), y));
  const auto picked = linking::link_group_button(linking::link_group_of(links, panel), id_text, dock.language);
  if (picked.kind == linking::LinkButtonResult::Kind::SetNone) linking::set_link_group(links, panel, std::nullopt);
  if (picked.kind == linking::LinkButtonResult::Kind::SetGroup) linking::set_link_group(links, panel, picked.group);
  // The controls have moved the cursor, so the next line is placed from the saved y, not from the
  // last item.
  ImGui::SetCursorPosY(y + row_h + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace korvane::workspaces
