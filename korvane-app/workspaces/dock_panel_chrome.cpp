/*
 * Draws the header line of a panel and its controls for fullscreen, pop-out and link group. The
 * size functions and the drawing function switch on the same HeaderControl, so the row can place a
 * control before drawing it. Clicks change the link state or the fullscreen state directly, while
 * a pop-out is queued in the workspace state. The functions that draw the row or the pop-out
 * control dereference dock.theme, so it must be set.
 */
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
  // The button is called first so that it runs for a floating panel too; its result then queues
  // nothing.
  if (ui::pop_out_button(colors, id, floating) && !floating) ws.pop_out_requests.push_back(panel);
}

namespace {
constexpr float kFullscreenSide = 16.0f, kPopOutSide = 18.0f, kLinkSide = 16.0f, kControlGap = 4.0f;
using panels::HeaderControl;
}  // namespace

float panel_header_control_height(HeaderControl which) {
  switch (which) {
    case HeaderControl::LinkGroup:
      return kLinkSide;
    case HeaderControl::PopOut:
      return kPopOutSide;
    case HeaderControl::Fullscreen:
      return kFullscreenSide;
  }
  return 0.0f;
}

float panel_header_control_width(HeaderControl which, const docking::PanelId& panel, const DockContext& dock) {
  // Zero tells the header row to leave the control out, with no gap. Otherwise controls are
  // square, so the height serves as the width.
  if (which == HeaderControl::PopOut && dock.ws.is_floating_panel(panel)) return 0.0f;
  return panel_header_control_height(which);
}

void panel_header_control(HeaderControl which, const docking::PanelId& panel, DockContext& dock,
                          linking::LinkState& links, std::string_view id_text) {
  switch (which) {
    case HeaderControl::LinkGroup: {
      // A result that is neither SetNone nor SetGroup leaves the panel's link group as it was.
      const auto picked = linking::link_group_button(linking::link_group_of(links, panel), id_text, dock.language);
      if (picked.kind == linking::LinkButtonResult::Kind::SetNone) linking::set_link_group(links, panel, std::nullopt);
      if (picked.kind == linking::LinkButtonResult::Kind::SetGroup) linking::set_link_group(links, panel, picked.group);
      break;
    }
    case HeaderControl::PopOut:
      panel_pop_out_button(*dock.theme, panel, dock.ws);
      break;
    case HeaderControl::Fullscreen:
      panel_fullscreen_control(dock, panel);
      break;
  }
}

void panel_header_row(std::string_view title, std::size_t count, const docking::PanelId& panel, DockContext& dock,
                      linking::LinkState& links, std::string_view id_text) {
  const ui::ThemeColors& colors = *dock.theme;
  const float row_h = ImGui::GetFrameHeight();
  const float left = ImGui::GetCursorPosX();
  const float right = left + ImGui::GetContentRegionAvail().x;
  const float y = ImGui::GetCursorPosY();
  const ImVec2 t = ui::measure_text(title, 9.5f);
  // Only the height of the measured text is used, so measuring it before the change to upper case
  // does no harm.
  ImGui::SetCursorPosY(y + (row_h - t.y) * 0.5f);
  ui::text_at_size(kit::to_upper(title), 9.5f, colors.text2);
  if (count > 0) {
    ImGui::SameLine();
    ui::text_at_size(fmt::format("({})", count), 9.5f, colors.text3);
  }
  // From the right edge: fullscreen, pop-out, link group.
  constexpr HeaderControl kFromRight[] = {HeaderControl::Fullscreen, HeaderControl::PopOut, HeaderControl::LinkGroup};
  float x = right;
  for (const HeaderControl c : kFromRight) {
    const float w = panel_header_control_width(c, panel, dock);
    if (w <= 0) continue;
    // With right at 300, fullscreen starts at 284, pop-out at 262 and the link dot at 242; without
    // pop-out the dot moves to 264. In a narrow row no control starts left of the title.
    x = std::max(left, x - w);
    ImGui::SameLine();
    ImGui::SetCursorPos(ImVec2(x, y + (row_h - panel_header_control_height(c)) * 0.5f));
    panel_header_control(c, panel, dock, links, id_text);
    x -= kControlGap;
  }
  // The controls were set at their own heights, so the cursor is put below the row explicitly.
  ImGui::SetCursorPosY(y + row_h + ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace korvane::workspaces
