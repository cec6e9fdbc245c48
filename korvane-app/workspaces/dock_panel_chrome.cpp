#include "korvane-app/workspaces/dock_panel_chrome.h"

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
  const std::string id = fmt::format("pop_out_{}_{}", static_cast<std::uint32_t>(panel.kind), panel.instance);
  if (ui::pop_out_button(colors, id, floating) && !floating) ws.pop_out_requests.push_back(panel);
}

namespace {
constexpr float kFullscreenSide = 16.0f, kPopOutSide = 18.0f, kControlGap = 4.0f;
}

float panel_header_controls_width() {
  return ImGui::GetFrameHeight() + kControlGap + kPopOutSide + kControlGap + kFullscreenSide;
}

void panel_header_controls(const docking::PanelId& panel, DockContext& dock, linking::LinkState& links,
                           std::string_view id_text) {
  const float row_h = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorPos();
  const auto picked = linking::link_group_button(linking::link_group_of(links, panel), id_text, dock.language);
  if (picked.kind == linking::LinkButtonResult::Kind::SetNone) linking::set_link_group(links, panel, std::nullopt);
  if (picked.kind == linking::LinkButtonResult::Kind::SetGroup) linking::set_link_group(links, panel, picked.group);
  float x = at.x + row_h + kControlGap;
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(x, at.y + (row_h - kPopOutSide) * 0.5f));
  panel_pop_out_button(*dock.theme, panel, dock.ws);
  x += kPopOutSide + kControlGap;
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(x, at.y + (row_h - kFullscreenSide) * 0.5f));
  panel_fullscreen_control(dock, panel);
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
  ImGui::SameLine();
  ImGui::SetCursorPos(ImVec2(std::max(left, right - panel_header_controls_width()), y));
  panel_header_controls(panel, dock, links, id_text);
  ImGui::SetCursorPosY(y + row_h + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace korvane::workspaces
