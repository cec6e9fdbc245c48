/*
 * Lists the built-in presets and the user's saved themes, and applies, deletes or saves them while
 * the menu is being drawn. Clicks on saved rows are noted first and carried out after the loop.
 * Saving and deleting both change the list, count its revision up and then write the whole list to
 * the cache, so the stored copy follows each change.
 */
#include "korvane-app/menus/themes_menu.h"

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/menus/menu_bar.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::menus {

// The switch is at 720: a width of 719 gives rows of 44 and a menu of at least 260, while exactly
// 720 gives 22 and 200.
ThemesMenuLayout themes_menu_layout(float screen_width) {
  const bool narrow = screen_width < 720.0f;
  return {narrow, narrow ? 44.0f : 22.0f, narrow ? 260.0f : 200.0f};
}

// Does not check the name itself; the menu calls it only with a non-blank one. The record must be
// built before the buffer is cleared, and it goes to the front, so the newest theme is listed
// first.
void save_current_theme(SavedThemesState& saved, const ui::ThemeColors& theme) {
  ui::SavedTheme record = ui::new_saved_theme(saved.name_buffer, theme);
  saved.list.insert(saved.list.begin(), std::move(record));
  ++saved.revision;
  saved.name_buffer.clear();
  ui::write_saved_themes_cache(saved.list);
}

// An unknown id removes nothing but still raises the revision and rewrites the cache.
void delete_saved_theme(SavedThemesState& saved, const kit::Uuid& id) {
  std::erase_if(saved.list, [&](const ui::SavedTheme& s) { return s.id == id; });
  ++saved.revision;
  ui::write_saved_themes_cache(saved.list);
}

// Returns false and leaves the theme as it was when the id is not in the list.
bool apply_saved_theme_by_id(ui::ThemeColors& theme, const SavedThemesState& saved, const kit::Uuid& id) {
  for (const auto& s : saved.list)
    if (s.id == id) {
      ui::apply_saved_theme(theme, s);
      return true;
    }
  return false;
}

void themes_menu(ui::ThemeColors& theme, SavedThemesState& saved, ui::Language lang) {
  auto t = [lang](std::string_view english) { return std::string(ui::tr_text(english, lang)); };
  const ThemesMenuLayout layout = themes_menu_layout(ImGui::GetIO().DisplaySize.x);
  for (std::uint8_t p = 0; p < ui::kPresetCount; ++p) {
    const std::string name(ui::preset_display_name(static_cast<ui::ThemePreset>(p)));
    if (ImGui::Selectable(name.c_str(), static_cast<std::uint8_t>(theme.preset) == p)) {
      ui::theme_colors_for_preset(theme, p);
      ImGui::CloseCurrentPopup();
    }
    observe_last_item(name);
    ui::hand_cursor_on_hover();
  }
  ImGui::Dummy(ImVec2(layout.min_width, 0));
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  ui::text_at_size(t("My themes"), 11.0f, theme.text2);

  std::optional<kit::Uuid> apply, remove;
  const std::vector<ui::SavedTheme> rows = saved.list;  // the list may change below
  const float h = layout.row_height - 2.0f;
  for (const auto& row : rows) {
    // Each row's delete button has the same label, and names may repeat, so the record's id is
    // what keeps the buttons apart.
    ImGui::PushID(row.id.to_string().c_str());
    if (ImGui::Button(fmt::format("{}##apply", row.name).c_str(), ImVec2(layout.narrow ? 200.0f : 150.0f, h)))
      apply = row.id;
    observe_last_item(row.name);
    ui::hand_cursor_on_hover();
    ImGui::SameLine();
    if (ImGui::Button("\xC3\x97##delete", ImVec2(h, h))) remove = row.id;
    observe_last_item("delete " + row.name);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", t("Delete").c_str());
    ImGui::PopID();
  }
  if (rows.empty()) ui::text_at_size(t("No saved themes yet."), 10.5f, theme.text3);
  if (apply && apply_saved_theme_by_id(theme, saved, *apply)) ImGui::CloseCurrentPopup();
  if (remove) delete_saved_theme(saved, *remove);

  ImGui::Dummy(ImVec2(0, 4));
  const std::string hint = t("Theme name\xE2\x80\xA6");
  ImGui::SetNextItemWidth(layout.narrow ? 180.0f : 130.0f);
  // Pads the field to the height of the rows: with h at 20 and a 12 px font, 4 px above and below.
  // A font taller than the row gets no padding instead of a negative one.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      ImVec2(ImGui::GetStyle().FramePadding.x, std::max(0.0f, (h - ImGui::GetFontSize()) * 0.5f)));
  auto field = ui::text_input("theme_name", saved.name_buffer,
                              {hint, layout.narrow ? 180.0f : 130.0f, ImGui::GetFontSize(), true});
  ImGui::PopStyleVar();
  observe_last_item("theme name");
  // Read after the field is drawn, so text typed in this frame already counts.
  const bool has_name = !kit::trim(saved.name_buffer).empty();
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  ImGui::SameLine();
  ImGui::BeginDisabled(!has_name);
  const bool clicked = ImGui::Button(t("Save").c_str());
  ImGui::EndDisabled();
  observe_last_item("Save");
  // Enter counts only in the frame the field loses focus, so neither Enter pressed elsewhere nor
  // clicking away saves. The name is tested again because disabling the button does not stop the
  // Enter path.
  if (has_name && (clicked || (field.lost_focus && enter))) {
    save_current_theme(saved, theme);
    ImGui::CloseCurrentPopup();
  }
  ui::text_at_size(t("Save current as theme\xE2\x80\xA6"), 10.5f, theme.text3);
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  if (ImGui::Button(fmt::format("{}\xE2\x80\xA6", t("Settings")).c_str())) {
    theme.prefs_open = true;
    ImGui::CloseCurrentPopup();
  }
  observe_last_item("Settings");
}

}  // namespace korvane::menus
