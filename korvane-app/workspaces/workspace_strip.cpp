/*
 * Draws the tab row in immediate mode, one pass per frame: a tab shows either an inline rename box
 * or a button with its context menu, and a plus button ends the row. Operations that add or remove
 * tabs are only noted in StripRequests as indices, because the loop is still walking ws.tabs;
 * apply_strip_requests carries them out later. Lock, pin, unpin and rename act at once on the tab
 * being drawn. RenameState holds the edit between frames.
 */
#include "korvane-app/workspaces/workspace_strip.h"
#include "korvane-app/workspaces/workspace_texts.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/color.h"

namespace korvane::workspaces {

namespace {

std::string_view text(uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }
// ImGui hides what follows "##" but hashes the whole string into the item's ID, so equal captions
// stay distinct and an empty name still gives a usable ID.
std::string label(std::string_view s, std::string_view id) { return std::string(s) + "##" + std::string(id); }

constexpr uint16_t kNewWorkspaceTab = 684, kFloatWindow = 686, kFloatHint = 687;

// The strip's item spacing has no vertical part and is still pushed while the menu is drawn, so
// the gaps around the line come from these dummies.
void strip_spacer_separator() {
  ImGui::Dummy({0, 3});
  ImGui::Separator();
  ImGui::Dummy({0, 3});
}

// The strip's buttons keep one fill (none, or the active tab's) hovered and pressed too.
void push_button_fill(ImU32 fill) {
  // Pushes three colours and leaves them on the stack. The callers push a text colour first and
  // pop four together.
  for (ImGuiCol c : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) ImGui::PushStyleColor(c, fill);
}

// A text button at `size`, at least `min` points wide and high.
bool small_button(const char* caption, float size, float min) {
  // The font must be set before the caption is measured, and stay set while the button is drawn.
  const ui::FontScope font(size);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  // The last argument leaves out the part after "##", so "×##close" is measured as "×" alone.
  const ImVec2 text = ImGui::CalcTextSize(caption, nullptr, true);
  return ImGui::Button(caption, {std::max(min, text.x + 2 * pad.x), std::max(min, text.y + 2 * pad.y)});
}

// The name is copied, so typing changes only the buffer until rename_workspace_tab is called.
void start_rename(RenameState& r, size_t k, const std::string& name) {
  r.renaming = true;
  r.rename_index = k;
  r.rename_buffer = name;
}

void tab_menu(WorkspaceState& ws, ChartStates& charts, RenameState& rename, StripRequests& req, size_t k,
              const ui::ThemeColors& theme, ui::Language lang) {
  const size_t count = ws.tabs.size();
  // "Rename" and "Duplicate" are English in every language.
  if (ImGui::Selectable("Rename")) start_rename(rename, k, ws.tabs[k].name);
  if (ImGui::Selectable("Duplicate")) req.duplicate = k;
  // The last tab cannot be floated: the item is disabled below two tabs.
  if (ImGui::Selectable(label(text(kFloatWindow, lang), "float").c_str(), false,
                        count >= 2 ? 0 : ImGuiSelectableFlags_Disabled))
    req.float_tab = k;
  // A disabled item does not count as hovered without this flag, and the hint would then be
  // missing when the item is greyed out.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(text(kFloatHint, lang)).c_str());
  // The caption names the action, not the state: a locked tab offers to unlock.
  if (ImGui::Selectable(label(text(ws.tabs[k].locked ? kUnlock : kLock, lang), "lock").c_str()))
    toggle_workspace_lock(ws, k);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(text(kLockHint, lang)).c_str());
  strip_spacer_separator();
  // `pin` refers into the tab itself, so it must not be read after unpin_workspace.
  if (const auto& pin = ws.tabs[k].linked_workspace_name) {
    ui::text_at_size(fmt::format("Pinned to: {}", *pin), 11.0f, theme.text2);
    if (ImGui::Selectable("Unpin from workspace")) unpin_workspace(ws, k);
  }
  if (!ws.saved_layouts.empty() && ImGui::BeginMenu("Pin to workspace…")) {
    // Over a copy: pinning replaces the tab's dock while the names are listed.
    std::vector<std::string> names;
    for (const WorkspaceLayout& l : ws.saved_layouts) names.push_back(l.name);
    for (size_t j = 0; j < names.size(); ++j) {
      // An unpinned tab holds no name and compares unequal to them all, so no entry gets the tick.
      const bool current = ws.tabs[k].linked_workspace_name == names[j];
      // The index in the ID keeps two layouts of the same name apart.
      const std::string caption = (current ? "✓ " + names[j] : names[j]) + "##pin" + std::to_string(j);
      if (ImGui::Selectable(caption.c_str())) {
        pin_to_saved_layout(ws, charts, k, names[j]);
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndMenu();
  }
  if (count >= 2) {
    strip_spacer_separator();
    if (ImGui::Selectable("Close")) req.close = k;
  }
}

}  // namespace

void workspace_tab_strip(WorkspaceState& ws, ChartStates& charts, RenameState& rename, StripRequests& req,
                         const ui::ThemeColors& theme, ui::Language lang, bool enter_pressed, bool escape_pressed) {
  // Clicks only raise switch_to, so the highlighted tab stays the same through the whole row.
  const size_t active = ws.active;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {1, 0});
  for (size_t k = 0; k < ws.tabs.size(); ++k) {
    // Scopes the IDs by position: tabs may share a name, and "##tabmenu" and "×##close" recur for
    // each tab.
    ImGui::PushID(static_cast<int>(k));
    if (k > 0) ImGui::SameLine();
    if (rename.renaming && rename.rename_index == k) {
      ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, 2});
      ImGui::SetNextItemWidth(80);
      // Asked every frame, so a press elsewhere cannot take the keyboard while the rename lasts.
      ImGui::SetKeyboardFocusHere();
      {
        const ui::FontScope font(11.5f);
        ImGui::InputText("##rename", &rename.rename_buffer);
      }
      ImGui::PopStyleVar();
      if (enter_pressed || escape_pressed) {
        rename_workspace_tab(ws, k, rename.rename_buffer);
        rename.renaming = false;
      }
      // The early `continue` skips the PopID at the end of the loop, so the ID is popped here.
      ImGui::PopID();
      continue;
    }
    const bool is_active = k == active;
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
    ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imu32(is_active ? theme.text0 : theme.text2));
    push_button_fill(is_active ? kit::to_imu32(theme.bg3) : 0u);
    bool clicked = false;
    {
      const ui::FontScope font(11.5f);
      clicked = ImGui::Button(label(ws.tabs[k].name, "tab").c_str(), {0, std::max(20.0f, ImGui::GetFrameHeight())});
    }
    if (clicked && !is_active) req.switch_to = k;
    // Tests the button just drawn, so no other item may come between. The rename box appears from
    // the next frame, as this tab's branch is already chosen.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
      start_rename(rename, k, ws.tabs[k].name);
    // One text colour and the three fills. They are popped before the menu opens, which would
    // otherwise inherit them.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    // Attaches to the last item, the tab button, and so has to precede the close button.
    if (ImGui::BeginPopupContextItem("##tabmenu")) {
      tab_menu(ws, charts, rename, req, k, theme, lang);
      ImGui::EndPopup();
    }
    if (ws.tabs.size() >= 2) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imu32(theme.text3));
      push_button_fill(0u);
      if (small_button("×##close", 11, 16)) req.close = k;
      ImGui::PopStyleColor(4);
    }
    ImGui::SameLine();
    ImGui::Dummy({4, 0});
    ImGui::PopID();
  }
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Text, kit::to_imu32(theme.text2));
  push_button_fill(0u);
  if (small_button("+##new_tab", 13, 20)) req.new_tab = true;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(text(kNewWorkspaceTab, lang)).c_str());
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar();
}

// Call it after workspace_tab_strip has returned. The switch comes first, while its index still
// means the tab that was clicked. Nothing here clears `req`, so applying it twice repeats the
// operations.
void apply_strip_requests(WorkspaceState& ws, ChartStates& charts, const StripRequests& req) {
  if (req.switch_to) select_workspace(ws, *req.switch_to);
  if (req.new_tab) new_workspace_tab(ws, charts);
  if (req.duplicate) duplicate_workspace_tab(ws, charts, *req.duplicate);
  if (req.close) close_workspace_tab(ws, charts, *req.close);
  if (req.float_tab) float_workspace(ws, *req.float_tab);
}

}  // namespace korvane::workspaces
