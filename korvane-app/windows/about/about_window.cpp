/*
 * Shows a window of fixed size while state.open is set and returns at once otherwise. The caller
 * owns the state, which carries the open flag and the logo texture between frames. The logo is
 * requested before the size is worked out because the height depends on having one. The title
 * bar's close control and the Close button both end in clearing state.open.
 */
#include "korvane-app/windows/about/about_window.h"

#include <imgui_internal.h>

#include "korvane-app/ui/widgets/paint.h"

namespace korvane::windows {

namespace {
void centred_text(std::string_view text, float size, ui::Color color,
                  ui::FontFamily family = ui::FontFamily::Proportional) {
  const float w = ui::measure_text(text, size, family).x;
  // Measured with the size and family it is drawn in: 192 points of text in 392 free start 100 in,
  // and text too wide starts at the left.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - w) * 0.5f));
  ui::text_at_size(text, size, color, family);
}
}  // namespace

void show_about_window(AboutState& state, const ui::ThemeColors& colors, const LogoLoader& load_logo) {
  if (!state.open) return;
  // An empty loader is skipped, and the window then shows its texts alone.
  if (!state.logo && load_logo) state.logo = load_logo();
  const ui::ThemeColors c = colors;  // this frame's copy
  bool open = state.open;
  // The logo, where there is one, takes its height and a line's spacing above the texts.
  const ImVec2 size(440, 320 + (state.logo ? 96 + ImGui::GetStyle().ItemSpacing.y : 0));
  ImGui::SetNextWindowSize(size);
  // Equal minimum and maximum pin the window to this size.
  ImGui::SetNextWindowSizeConstraints(size, size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(c.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 24));
  // The part after ### alone forms the window's ID, so the visible title can change without losing
  // its state.
  if (ImGui::Begin("About Korvane Terminal###about", &open,
                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoScrollbar)) {
    if (state.logo) {
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 96) * 0.5f);
      ImGui::Image(*state.logo, ImVec2(96, 96));
    }
    ImGui::Dummy(ImVec2(0, 12));
    centred_text("KORVANE TERMINAL", 20.0f, c.text0, ui::FontFamily::Bold);
    ImGui::Dummy(ImVec2(0, 4));
    centred_text("Version 0.1.0", 12.0f, c.text2);
    ImGui::Dummy(ImVec2(0, 16));
    centred_text("Professional charting & execution terminal", 12.0f, c.text1);
    ImGui::Dummy(ImVec2(0, 2));
    centred_text("Built For Traders", 11.0f, c.text2);
    ImGui::Dummy(ImVec2(0, 18));
    ImGui::Separator();
    ImGui::Dummy(ImVec2(0, 24));
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 100) * 0.5f);
    ImGui::PushStyleColor(ImGuiCol_Button, ui::im(c.accent));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.bg0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4.0f);
    {
      ui::FontScope bold(12.0f, ui::FontFamily::Bold);
      if (ImGui::Button("Close##about_close", ImVec2(100, 28))) state.open = false;
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
  }
  // ImGui requires End even when Begin returns false.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Only a cleared copy is carried back; assigning it outright would undo the Close button, which
  // writes state.open directly.
  if (!open) state.open = false;
}

}  // namespace korvane::windows
