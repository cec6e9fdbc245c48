/*
 * Draws a dialog's top and bottom rows in ImGui's immediate mode: invisible buttons take the
 * clicks, and their looks are painted over the item rectangles afterwards. The header puts a title
 * block and the close button on one row, while the footer stands by itself. Both work from the
 * cursor position and free width read on entry. A click can set the caller's close flag but
 * nothing here clears it, so one flag can serve both rows in a frame.
 */
#include "korvane-app/ui/widgets/settings_modal_rows.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::ui {

void settings_modal_title(std::string_view title, std::optional<std::string_view> subtitle, const ThemeColors& colors) {
  ImGui::Dummy(ImVec2(0, 10.0f));
  text_at_size(title, 15.0f, colors.text0, FontFamily::Bold);
  if (subtitle) {
    ImGui::Dummy(ImVec2(0, 1.0f));
    text_at_size(*subtitle, 10.5f, colors.text2);
  }
}

void settings_modal_close_button(const ThemeColors& colors, ImGuiContext* ctx, bool& close) {
  const bool clicked = ImGui::InvisibleButton("##settings_modal_close", ImVec2(30, 30));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(a, b, im(colors.bg3), 6.0f);
  paint_icon(dl, ImVec2(a.x + 8, a.y + 8), ImVec2(b.x - 8, b.y - 8), Icon::Close,
             hovered ? colors.text0 : colors.text2);
  if (hovered) {
    const std::string_view tip = tr(TextKey{693}, current_language(ctx));
    ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
  }
  if (clicked) close = true;
}

void settings_modal_header(std::string_view title, std::optional<std::string_view> subtitle, const ThemeColors& colors,
                           ImGuiContext* ctx, bool& close) {
  const ImVec2 start = ImGui::GetCursorPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  // The group turns the title block into a single item, so its rectangle gives the height with or
  // without a subtitle.
  ImGui::BeginGroup();
  settings_modal_title(title, subtitle, colors);
  ImGui::EndGroup();
  const float h = ImGui::GetItemRectSize().y;
  const ImVec2 after = ImGui::GetCursorPos();
  // Centres the 30-point button on the block: one 50 high puts it 10 down, and one lower than 30
  // leaves it at the row's top.
  ImGui::SetCursorPos(ImVec2(start.x + std::max(avail - 30.0f, 0.0f), start.y + std::max((h - 30.0f) * 0.5f, 0.0f)));
  settings_modal_close_button(colors, ctx, close);
  // What follows must clear the taller of the two, the title block or the button.
  ImGui::SetCursorPos(ImVec2(after.x, std::max(after.y, ImGui::GetCursorPosY())));
}

void settings_modal_footer(Language lang, const ThemeColors& colors, bool& close) {
  const ImVec2 start = ImGui::GetCursorPos();
  const float avail = ImGui::GetContentRegionAvail().x;
  const std::string_view done = tr(TextKey{125}, lang);
  const std::string_view hint = tr(TextKey{1235}, lang);
  // Right to left: Done at the end, 12 points, then the hint.
  const float done_x = start.x + std::max(avail - 96.0f, 0.0f);
  // With 400 points free the button starts 304 in; below 96 it stays at the row's start.
  ImGui::SetCursorPos(ImVec2(done_x, start.y));
  const bool clicked = ImGui::InvisibleButton("##settings_modal_done", ImVec2(96, 32));
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, im(colors.accent), 6.0f);
  const ImVec2 t = measure_text(done, 12.0f, FontFamily::Bold);
  paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), done, 12.0f, Color{255, 255, 255, 255},
             FontFamily::Bold);
  const ImVec2 ht = measure_text(hint, 10.5f);
  // The hint is painted without layout, so it neither moves the cursor nor takes clicks.
  paint_text(dl, ImVec2(a.x - 12.0f - ht.x, (a.y + b.y - ht.y) * 0.5f), hint, 10.5f, colors.text3);
  if (clicked) close = true;
}

}  // namespace korvane::ui
