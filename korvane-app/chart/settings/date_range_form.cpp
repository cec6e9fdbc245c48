/*
 * Draws the form into the caller's current window and reports back only through its reference
 * parameters. The two text fields edit from and to in place, while apply, auto_scroll and open are
 * written only in the frame a button is clicked.
 */
#include "korvane-app/chart/settings/date_range_form.h"

#include <imgui.h>

#include <algorithm>

#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::settings {

namespace {

std::string date_range_text(std::uint16_t key, ui::Language lang) {
  return std::string(ui::tr(ui::TextKey{key}, lang));
}

// An invisible button takes the click and the visible one is painted over its rectangle, 10 pixels
// wider than the text on each side and 5 taller above and below. The label is also the ImGui id,
// so two buttons in one id scope need different labels.
bool date_range_button(std::string_view label, float size, ui::Color fill, ui::Color ink) {
  const ImVec2 t = ui::measure_text(label, size);
  const std::string id(label);
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(t.x + 20.0f, t.y + 10.0f));
  note_study_item("button:" + id);
  // Reads the rectangle of the last item, so it must come before another item is submitted.
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(fill), 5.0f);
  if (ImGui::IsItemHovered()) dl->AddRect(a, b, IM_COL32(255, 255, 255, 40), 5.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), label, size, ink);
  return clicked;
}

}  // namespace

void custom_date_range_form(const ui::ThemeColors& theme, std::uint32_t chart_id, bool& auto_scroll, bool& apply,
                            std::string& from, std::string& to, bool& open) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  ImGui::PushID(static_cast<int>(chart_id));
  // An item without height that keeps the form at least 280 pixels wide.
  ImGui::Dummy(ImVec2(280.0f, 0.0f));
  ui::text_at_size(date_range_text(851, lang), 11.5f, theme.text0, ui::FontFamily::Bold);
  ImGui::Dummy(ImVec2(0, 4.0f));
  const std::string hint = date_range_text(857, lang);
  // Two columns: the labels, then the fields.
  const std::string from_label = date_range_text(852, lang), to_label = date_range_text(853, lang);
  // The wider label sets the column for both rows, so the fields line up in each language: labels
  // 28 and 20 wide both put their field 36 pixels from the row's start.
  const float label_w = std::max(ui::measure_text(from_label, 11.5f).x, ui::measure_text(to_label, 11.5f).x);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));
  auto field_row = [&](const std::string& label, std::string& text, const char* id) {
    const float x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(label, 11.5f, theme.text1);
    ImGui::SameLine(x + label_w + 8.0f);
    ui::text_input(id, text, {hint, 150.0f, 11.5f});
    note_study_item(std::string("field:") + id);
  };
  field_row(from_label, from, "range_from");
  field_row(to_label, to, "range_to");
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0, 8.0f));
  if (date_range_button(date_range_text(854, lang), 12.0f, theme.accent, theme.text0)) {
    apply = true;
    auto_scroll = false;  // the chart stops following the newest bar
    open = false;
  }
  ImGui::SameLine();
  // Cancelling only closes the form. What was typed stays in from and to, since the fields edit
  // them directly.
  if (date_range_button(date_range_text(855, lang), 11.5f, theme.bg3, theme.text1)) open = false;
  ImGui::Dummy(ImVec2(0, 2.0f));
  ui::text_at_size(date_range_text(856, lang), 9.5f, theme.text2, ui::FontFamily::Italic);
  ImGui::PopID();
}

}  // namespace korvane::chart::settings
