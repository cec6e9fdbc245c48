/*
 * Draws the two workspace dialogs with ImGui and carries out what the user chose in them. The show
 * functions run each frame: they begin the window, let the body fill an outcome, end the window
 * and then apply the outcome. The bodies see the workspace state as const, so the list of layouts
 * cannot change while its rows are being drawn. Text being typed, the row being renamed and the
 * pending focus requests live in the dialog state between frames.
 */
#include "korvane-app/workspaces/workspace_dialogs.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <utility>

#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::workspaces {

namespace {

constexpr uint16_t kSaveTitle = 71, kManageTitle = 72, kNameHint = 73, kNoSaved = 74, kRename = 75, kSave = 64,
                   kCancel = 105, kDelete = 62, kDone = 125;

std::string dialog_text(uint16_t key, ui::Language lang) { return std::string(ui::tr(ui::TextKey{key}, lang)); }
ImVec4 col(kit::Color c) { return ImGui::ColorConvertU32ToFloat4(kit::to_imu32(c)); }

void dialog_spacer_separator() {
  ImGui::Dummy({0, 3});
  ImGui::Separator();
  ImGui::Dummy({0, 3});
}

// Draws a button at least min_size large that grows with its label: 100 points of text with 4
// points of padding on each side give 108, even if the minimum is 80. The font scope comes before
// the measurement because CalcTextSize uses the current font. Its last argument leaves out the
// part after "##", so id suffixes add no width.
bool colored_button(const char* label, float text_size, kit::Color text, kit::Color fill, ImVec2 min_size,
                    float rounding) {
  ui::FontScope font(text_size);
  ImGui::PushStyleColor(ImGuiCol_Text, col(text));
  ImGui::PushStyleColor(ImGuiCol_Button, col(fill));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
  const ImVec2 ts = ImGui::CalcTextSize(label, nullptr, true);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const bool clicked =
      ImGui::Button(label, {std::max(min_size.x, ts.x + pad.x * 2), std::max(min_size.y, ts.y + pad.y * 2)});
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  return clicked;
}

// Begins a dialog window of the given width with the themed frame.
bool begin_dialog(const std::string& title, const char* id, float width, float padding, bool* open,
                  const ui::ThemeColors& theme) {
  // The width is set on every frame; a height of 0 leaves that axis to the auto-resize flag.
  ImGui::SetNextWindowSize({width, 0}, ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {padding, padding});
  // Only the part from "###" on identifies the window, so it stays the same window when the title
  // changes with the language.
  const bool visible =
      ImGui::Begin((title + "###" + id).c_str(), open,
                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  // Begin has already used these styles for the frame, so they are popped here and do not reach
  // child windows or popups. The caller must call ImGui::End() whatever this returns.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return visible;
}

}  // namespace

void open_save_dialog(SaveDialogState& s, const WorkspaceState& ws) {
  s.open = true;
  // The body uses this request up when it draws the field, so each opening has to make it again.
  s.focus_name = true;
  const LiveTab* tab = ws.active_tab();
  s.save_name = tab ? tab->linked_workspace_name.value_or(tab->name) : std::string();
}

// Also drops a rename left unfinished, so that the dialog opens with no row in edit mode.
void open_manage_dialog(ManageDialogState& s) {
  s.open = true;
  s.rename_row.reset();
  s.rename_buffer.clear();
}

// " Scalp " is looked up as "Scalp": a layout of that name gives its index in `overwrite`,
// otherwise the result is usable with no index. The comparison is case-sensitive, so "scalp"
// counts as a new name.
SaveTarget save_target(const WorkspaceState& ws, std::string_view save_name) {
  const std::string_view trimmed = kit::trim(save_name);
  if (trimmed.empty()) return {};
  return {true, find_saved_layout(ws, trimmed)};
}

SaveOutcome save_workspace_dialog(const WorkspaceState& ws, SaveDialogState& s, const ui::ThemeColors& theme,
                                  ui::Language lang, bool enter_pressed, bool escape_pressed) {
  SaveOutcome out;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 10});
  if (!ws.saved_layouts.empty()) {
    ui::text_at_size("Overwrite an existing workspace", 11.0f, theme.text2);
    // Each row is given 30 points: three layouts make a list 90 high, while five would need 150
    // and scroll within 140.
    ImGui::BeginChild("##overwrite_list", {0, std::min(140.0f, 30.0f * static_cast<float>(ws.saved_layouts.size()))});
    for (size_t j = 0; j < ws.saved_layouts.size(); ++j) {
      // The row buttons share one label; the pushed index keeps their ids apart.
      ImGui::PushID(static_cast<int>(j));
      ImGui::AlignTextToFramePadding();
      ui::text_at_size(ws.saved_layouts[j].name, 12.5f, theme.text0);
      ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 84.0f, 0.0f));
      if (colored_button("Overwrite", 11.0f, theme.text1, theme.bg2, {80, 22}, 4)) out.overwrite = j;
      ImGui::PopID();
    }
    ImGui::EndChild();
    dialog_spacer_separator();
  }
  ui::text_at_size("Save as a new workspace", 11.0f, theme.text2);
  ImGui::SetNextItemWidth(-1);
  // Once: asked on every frame, the field would take back every click on the buttons.
  if (std::exchange(s.focus_name, false)) ImGui::SetKeyboardFocusHere();
  {
    ui::FontScope font(13.0f);
    ImGui::InputTextWithHint("##save_name", dialog_text(kNameHint, lang).c_str(), &s.save_name);
  }
  // Worked out after the text field, so the note and the button follow what was typed in this same
  // frame.
  const SaveTarget target = save_target(ws, s.save_name);
  if (target.overwrite) {
    const std::string note = "“" + std::string(kit::trim(s.save_name)) + "” already exists — Save will overwrite it.";
    ui::text_at_size(note, 10.5f, theme.text2);
  }
  auto primary = [&] {
    if (target.overwrite)
      out.overwrite = target.overwrite;
    else
      out.save_new = true;
  };
  // The disabled state below only stops the button, so the Enter key needs its own check for a
  // usable name.
  if (enter_pressed && target.usable) primary();
  if (escape_pressed) out.cancel = true;
  // Right to left: the primary button, then "Cancel" to its left.
  const std::string primary_label = target.overwrite ? std::string("Overwrite") : dialog_text(kSave, lang);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // In a 380 wide dialog with 18 of padding the content ends at 362: "Cancel" starts at 164, and
  // after its 80 points and a gap of 8 the primary button fills 252 to 362. Longer labels widen
  // the buttons beyond this.
  ImGui::SetCursorPosX(std::max(right - 110.0f - 8.0f - 80.0f, 0.0f));
  if (colored_button((dialog_text(kCancel, lang) + "##cancel").c_str(), 12.0f, theme.text1, theme.bg2, {80, 28}, 5))
    out.cancel = true;
  ImGui::SameLine();
  ImGui::BeginDisabled(!target.usable);
  if (colored_button((primary_label + "##primary").c_str(), 12.0f, theme.text0, theme.accent, {110, 28}, 5)) primary();
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  return out;
}

// A save wins over a cancel or a window close arriving in the same frame, and an explicit
// overwrite wins over a new layout. An outcome with nothing set leaves the dialog open unless the
// window was closed.
void apply_save_outcome(WorkspaceState& ws, const ChartStates& charts, SaveDialogState& s, const SaveOutcome& o,
                        bool window_closed) {
  bool close = false;
  if (o.overwrite) {
    overwrite_saved_layout(ws, charts, *o.overwrite);
    close = true;
  } else if (o.save_new) {
    save_workspace_as_new(ws, charts, s.save_name);
    close = true;
  } else if (o.cancel || window_closed) {
    close = true;
  }
  // The name is cleared only now, because save_workspace_as_new reads it above.
  if (close) {
    s.open = false;
    s.save_name.clear();
  }
}

ManageOutcome manage_workspaces_dialog(const WorkspaceState& ws, ManageDialogState& s, const ui::ThemeColors& theme,
                                       ui::Language lang, bool enter_pressed, bool escape_pressed) {
  ManageOutcome out;
  if (ws.saved_layouts.empty()) {
    ui::text_at_size(dialog_text(kNoSaved, lang), 12.0f, theme.text2);
    return out;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  ImGui::BeginChild("##manage_list", {0, std::min(320.0f, 30.0f * static_cast<float>(ws.saved_layouts.size()))});
  for (size_t j = 0; j < ws.saved_layouts.size(); ++j) {
    ImGui::PushID(static_cast<int>(j));
    // An empty rename_row equals no index, so at most one row is drawn as a text field.
    if (s.rename_row == j) {
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, 2});
      ImGui::SetNextItemWidth(260);
      if (std::exchange(s.focus_rename, false)) ImGui::SetKeyboardFocusHere();
      ui::FontScope font(12.0f);
      ImGui::InputText("##rename", &s.rename_buffer);
      ImGui::PopStyleVar();
      // Enter on a blank name ends the edit without a rename. The index and name only go into the
      // outcome here; the list itself changes after the window has ended.
      if (enter_pressed) {
        const std::string trimmed(kit::trim(s.rename_buffer));
        if (!trimmed.empty()) out.rename = std::make_pair(j, trimmed);
        s.rename_row.reset();
      } else if (escape_pressed) {
        s.rename_row.reset();
      }
    } else {
      ImGui::AlignTextToFramePadding();
      ui::text_at_size(ws.saved_layouts[j].name, 12.5f, theme.text0);
    }
    // Two 22-point buttons and the gap between them end at the list's right edge.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - 44.0f - ImGui::GetStyle().ItemSpacing.x, 0.0f));
    // Starts editing this row from the next frame on. There is one buffer for all rows, so text
    // typed for another row is replaced.
    if (ui::small_icon_button(theme, ui::Icon::Settings, 22, 22, dialog_text(kRename, lang)).clicked) {
      s.rename_row = j;
      s.rename_buffer = ws.saved_layouts[j].name;
      s.focus_rename = true;
    }
    ImGui::SameLine();
    if (ui::small_icon_button(theme, ui::Icon::Trash, 22, 22, dialog_text(kDelete, lang)).clicked) out.remove = j;
    ImGui::PopID();
  }
  ImGui::EndChild();
  ImGui::Dummy({0, 6});
  dialog_spacer_separator();
  ImGui::SetCursorPosX(std::max(ImGui::GetWindowContentRegionMax().x - 80.0f, 0.0f));
  if (colored_button((dialog_text(kDone, lang) + "##done").c_str(), 12.0f, theme.text0, theme.bg2, {80, 26}, 5))
    s.open = false;
  ImGui::PopStyleVar();
  return out;
}

// The rename comes first because both indices refer to the list as it was drawn. With a rename of
// row 2 and a removal of row 0, removing first would shift the rows and give the name to the wrong
// layout.
void apply_manage_outcome(WorkspaceState& ws, ManageDialogState& s, const ManageOutcome& o, bool window_closed) {
  if (o.rename && o.rename->first < ws.saved_layouts.size()) rename_saved_layout(ws, o.rename->first, o.rename->second);
  if (o.remove) {
    delete_saved_layout(ws, *o.remove);
    // After a removal the remembered row could point at a different layout, so the edit is
    // dropped.
    s.rename_row.reset();
    s.rename_buffer.clear();
  }
  if (window_closed) {
    s.open = false;
    s.rename_row.reset();
    s.rename_buffer.clear();
  }
  if (ws.saved_layouts.empty()) s.open = false;
}

void show_save_workspace_dialog(WorkspaceState& ws, const ChartStates& charts, SaveDialogState& save,
                                const ui::ThemeColors& theme, ui::Language lang, bool enter_pressed,
                                bool escape_pressed) {
  if (!save.open) return;
  // ImGui clears this local flag when the close button is used. It is kept apart from save.open so
  // that apply_save_outcome can clear the typed name as well.
  bool open = true;
  SaveOutcome o;
  if (begin_dialog(dialog_text(kSaveTitle, lang), "save_workspace", 380, 18, &open, theme))
    o = save_workspace_dialog(ws, save, theme, lang, enter_pressed, escape_pressed);
  // ImGui requires End after each Begin, also when the body was skipped; the outcome is then still
  // empty and changes nothing.
  ImGui::End();
  apply_save_outcome(ws, charts, save, o, !open);
}

void show_manage_workspaces_dialog(WorkspaceState& ws, ManageDialogState& manage, const ui::ThemeColors& theme,
                                   ui::Language lang, bool enter_pressed, bool escape_pressed) {
  if (!manage.open) return;
  bool open = true;
  ManageOutcome o;
  if (begin_dialog(dialog_text(kManageTitle, lang), "manage_workspaces", 420, 16, &open, theme))
    o = manage_workspaces_dialog(ws, manage, theme, lang, enter_pressed, escape_pressed);
  ImGui::End();
  // Runs after End, so deleting or renaming layouts cannot disturb the rows just drawn.
  apply_manage_outcome(ws, manage, o, !open);
}

}  // namespace korvane::workspaces
