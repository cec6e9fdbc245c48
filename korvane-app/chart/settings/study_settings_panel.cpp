/*
 * Draws the panel anew each frame: a header with the REMOVE button, a separator, then a scrolled
 * child holding the controls of the given study. study_settings_panel is the entry point. It hands
 * the header's click back in its result without acting on it, and reaches the right body through
 * study_settings_body. The file keeps no state of its own; edits go straight into the
 * ChartWindowState passed in.
 */
#include "korvane-app/chart/settings/study_settings_panel.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/chart_types/chart_json.h"

namespace korvane::chart::settings {

namespace {

// The catalogue's study descriptions.
ui::TextKey study_description_key(ChartStudy s) {
  switch (s) {
    case ChartStudy::Tpo:
      return ui::TextKey{913};
    case ChartStudy::Vpvr:
      return ui::TextKey{911};
    case ChartStudy::Footprint:
      return ui::TextKey{914};
    case ChartStudy::Heatmap:
      return ui::TextKey{912};
  }
  // Reached only by a value outside the four enumerators, which then shows the TPO text.
  return ui::TextKey{913};
}

}  // namespace

float study_panel_min_height(float available_height, float screen_width) {
  // With 500 points available, a 600-point screen gives max(492, 560) = 560, while a 1200-point
  // screen gives max(492, 300) = 492.
  const float floor = screen_width < 720.0f ? 560.0f : 300.0f;
  return std::max(available_height - 8.0f, floor);
}

bool selected_study_header(const ui::ThemeColors& theme, ChartStudy study) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const ImVec2 start = ImGui::GetCursorPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  constexpr float kRemoveWidth = 78.0f;

  // Right: REMOVE, hugging the row's end.
  ImGui::SetCursorPos(ImVec2(start.x + std::max(avail - kRemoveWidth, 0.0f), start.y));
  const bool remove = flat_button("REMOVE", theme.bg1, 1.0f, theme.border0, theme.bear, kRemoveWidth, 28.0f);
  // The left column restarts from the same corner, so the button's bottom has to be remembered
  // here for the check at the end.
  const float right_bottom = ImGui::GetCursorPosY();

  // Left, top down.
  ImGui::SetCursorPos(start);
  ImGui::BeginGroup();
  // The wrap position is window-local, hence the added start.x. With 300 points available the text
  // wraps 210 points in, 12 short of the button; the floor of 80 keeps a usable column in a very
  // narrow panel.
  ImGui::PushTextWrapPos(start.x + std::max(avail - kRemoveWidth - 12.0f, 80.0f));
  ui::text_at_size(ui::tr(ui::TextKey{1285}, lang), 10.0f, theme.accent, ui::FontFamily::Bold);
  ui::gap(3.0f);
  ui::text_at_size(indicator_menu::study_label(study), 14.0f, theme.text0, ui::FontFamily::Bold);
  {
    ui::FontScope font(9.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(theme.text2));
    const std::string_view d = ui::tr(study_description_key(study), lang);
    ImGui::TextUnformatted(d.data(), d.data() + d.size());
    ImGui::PopStyleColor();
  }
  ui::gap(4.0f);
  const bool overlay = study == ChartStudy::Tpo || study == ChartStudy::Vpvr;
  ui::text_at_size(overlay ? "OVERLAY  \u00B7  ACTIVE" : "CHART TYPE  \u00B7  ACTIVE", 9.0f, theme.text2);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  // When the text column is the shorter one, the cursor moves below the button so that the next
  // row does not overlap it.
  if (ImGui::GetCursorPosY() < right_bottom) ImGui::SetCursorPosY(right_bottom);
  return remove;
}

void study_settings_body(ChartWindowState& w, ChartStudy study, const ui::ThemeColors& theme) {
  switch (study) {
    case ChartStudy::Tpo:
      tpo_settings_body(w, theme);
      break;
    case ChartStudy::Vpvr:
      vpvr_settings_body(w, theme);
      break;
    case ChartStudy::Footprint:
      footprint_settings_body(w, theme);
      break;
    case ChartStudy::Heatmap:
      heatmap_settings_body(w, theme);
      break;
  }
}

StudyPanelResult study_settings_panel(ChartWindowState& w, const ui::ThemeColors& theme, ChartStudy study) {
  StudyPanelResult out;
  const float screen_w = ImGui::GetMainViewport()->Size.x;
  // Measured before anything is drawn, so the available height is that of the whole panel and not
  // what the header leaves.
  const float min_h = study_panel_min_height(ImGui::GetContentRegionAvail().y, screen_w);
  ImGui::PushID("study_settings_panel");
  ImGui::BeginGroup();
  const float top = ImGui::GetCursorPosY();
  out.remove_clicked = selected_study_header(theme, study);
  ui::gap(10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
  ImGui::Separator();
  ImGui::PopStyleVar();
  ui::gap(6.0f);
  // Each study keeps its own scroll offset: the child's identity comes from the study.
  const std::string child = "study_body_" + std::to_string(static_cast<int>(study));
  // ImGui reads a zero or negative child size as relative to the remaining space, so the floor of
  // 64 also keeps the size an explicit one.
  const float body_h = std::max(ImGui::GetContentRegionAvail().y, 64.0f);
  if (ImGui::BeginChild(child.c_str(), ImVec2(std::max(ImGui::GetContentRegionAvail().x, 64.0f), body_h), false))
    ui::themed_popup_style(theme, [&] { study_settings_body(w, study, theme); });
  ImGui::EndChild();
  const float used = ImGui::GetCursorPosY() - top;
  // Pads a short panel inside the group: 420 points used against a minimum of 560 adds a 140-point
  // spacer.
  if (used < min_h) ImGui::Dummy(ImVec2(0.0f, min_h - used));
  ImGui::EndGroup();
  ImGui::PopID();
  return out;
}

}  // namespace korvane::chart::settings
