/*
 * Draws a text field with a popup of matching symbols beneath it and hands back the symbol the
 * user picks. Each frame runs the field first, builds the rows from its text, applies the keys to
 * the highlight and only then draws the popup. The highlight lives in ImGui's state storage under
 * the popup's id, so the caller keeps nothing but the text. An Enter pick returns before the popup
 * is drawn, while a click is found during drawing; both write the symbol into the text and reset
 * the highlight.
 */
#include "korvane-app/chart/toolbar/symbol_picker.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <unordered_set>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::toolbar {

namespace {

std::string picker_upper(std::string_view s) {
  // A single byte outside ASCII sends the whole string to kit::to_upper; plain ASCII takes the
  // byte loop below.
  for (unsigned char c : s)
    if (c >= 0x80) return kit::to_upper(s);
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool key_pressed_in_frame(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

}  // namespace

std::vector<SymbolPickerRow> symbol_picker_rows(std::string_view field_text, std::span<const std::string> tracked) {
  const std::string q = picker_upper(kit::trim(field_text));
  std::unordered_set<std::string> seen;
  std::vector<SymbolPickerRow> rows;
  // Tracked symbols go first, so they win over a suggestion of the same symbol and the two groups
  // stay contiguous, which the popup's headings rely on.
  for (const std::string& t : tracked) {
    std::string up = picker_upper(t);
    if (!seen.insert(up).second) continue;
    if (!q.empty() && up.find(q) == std::string::npos) continue;
    rows.push_back({std::move(up), {}, "TRACKED", true});
  }
  for (const SuggestedSymbol& s : suggested_symbols()) {
    std::string up = picker_upper(s.symbol);
    if (seen.contains(up)) continue;
    if (!q.empty() && up.find(q) == std::string::npos && picker_upper(s.name).find(q) == std::string::npos) continue;
    seen.insert(up);
    rows.push_back({std::move(up), std::string(s.name), std::string(s.category), false});
    // The cap counts the tracked rows too but is tested only here: 30 tracked rows leave space for
    // two suggestions, and tracked rows themselves are not cut.
    if (rows.size() >= 32) break;
  }
  return rows;
}

std::string_view symbol_picker_kind_mark(const SymbolPickerRow& row) {
  if (row.tracked) return "\u2022";
  if (row.category == "ETF") return "E";
  if (row.category == "STOCK") return "S";
  if (row.category == "INDEX") return "I";
  if (row.category == "FOREX") return "F";
  if (row.category == "CRYPTO") return "C";
  if (row.category == "COMMODITY") return "X";
  return "\u00B7";
}

// Clamps before it moves, because the list may have shrunk since the last frame, and stops at both
// ends instead of wrapping. With h = 9 and 4 rows, h first becomes 3; down keeps 3 and up gives 2.
std::size_t move_picker_highlight(std::size_t h, std::size_t rows, bool down, bool up) {
  if (rows == 0) return 0;
  h = std::min(h, rows - 1);
  if (down && h + 1 < rows) ++h;
  if (up && h > 0) --h;
  return h;
}

std::optional<std::string> symbol_picker(const ui::ThemeColors& theme, std::string_view id_text, std::string& text,
                                         std::string_view hint, float width, std::span<const std::string> tracked) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  const ImGuiID popup_id = ImGui::GetID(("symbol_picker_popup" + std::string(id_text)).c_str());
  const ui::WidgetResponse field =
      ui::text_input(std::string(id_text), text, ui::TextInputSpec{hint, width, 12.0f, true, 0});
  if (field.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  ImGuiContext& g = *GImGui;
  // The popup opens as soon as the field has focus. Testing for an open popup first avoids
  // reopening it on each frame.
  if (field.has_focus && !ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None))
    ImGui::OpenPopupEx(popup_id, ImGuiPopupFlags_NoOpenOverExistingPopup);
  const std::vector<SymbolPickerRow> rows = symbol_picker_rows(text, tracked);
  ImGuiStorage* store = ImGui::GetStateStorage();
  // The stored value is an int that starts at 0, and it is clamped to the present rows because the
  // text may have changed just above.
  std::size_t highlight = static_cast<std::size_t>(std::max(store->GetInt(popup_id, 0), 0));
  highlight = rows.empty() ? 0 : std::min(highlight, rows.size() - 1);
  const bool open = ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None);
  std::optional<std::string> picked;
  bool escape = false;
  // Keys count only while the field has focus and there are rows, which also makes rows[highlight]
  // valid for Enter.
  if (open && field.has_focus && !rows.empty()) {
    highlight = move_picker_highlight(highlight, rows.size(), key_pressed_in_frame(ImGuiKey_DownArrow),
                                      key_pressed_in_frame(ImGuiKey_UpArrow));
    escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    if (!escape && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                    ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
      picked = rows[highlight].symbol;
  }
  store->SetInt(popup_id, static_cast<int>(highlight));
  if (picked) {
    text = *picked;
    store->SetInt(popup_id, 0);
    // BeginPopupEx has not run yet on this path, so CloseCurrentPopup would not address this
    // popup; it is closed by its level in the stack instead.
    ImGui::ClosePopupToLevel(g.BeginPopupStack.Size, true);
    return picked;
  }
  if (!ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None)) return std::nullopt;
  const float min_w =
      std::max(field.max.x - field.min.x - 2.0f * ImGui::GetStyle().WindowPadding.x, std::max(width, 240.0f));
  ImGui::SetNextWindowPos(ImVec2(field.min.x, field.max.y));
  ImGui::SetNextWindowSizeConstraints(ImVec2(min_w, 0), ImVec2(std::max(width + 80.0f, 320.0f), FLT_MAX));
  // NoFocusOnAppearing leaves the keyboard in the text field, so typing goes on while the list is
  // up.
  if (ImGui::BeginPopupEx(popup_id, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoFocusOnAppearing)) {
    if (rows.empty()) {
      ImGui::Dummy(ImVec2(0, 4));
      ImGui::Dummy(ImVec2(8, 0));
      ImGui::SameLine();
      ui::text_at_size(ui::tr(ui::TextKey{1232}, lang), 11.0f, theme.text2);
      ImGui::Dummy(ImVec2(0, 4));
    } else {
      // The height follows the row count up to 220: 3 rows ask for 130, while 7 would ask for 250
      // and scroll instead.
      ImGui::BeginChild("##picker_rows", ImVec2(0, std::min(220.0f, 30.0f * static_cast<float>(rows.size()) + 40.0f)));
      bool headed_tracked = false, headed_suggested = false;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const SymbolPickerRow& row = rows[i];
        if (row.tracked && !headed_tracked) {
          ui::list_section_heading(theme, ui::tr(ui::TextKey{1233}, lang));
          headed_tracked = true;
        }
        if (!row.tracked && !headed_suggested) {
          if (headed_tracked) ImGui::Dummy(ImVec2(0, 2));
          ui::list_section_heading(theme, ui::tr(ui::TextKey{1234}, lang));
          headed_suggested = true;
        }
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        // The button only senses the mouse; background and texts are painted over its rectangle
        // through the draw list, which leaves the layout cursor alone.
        const bool clicked = ImGui::InvisibleButton("##row", ImVec2(w, 28));
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 end(at.x + w, at.y + 28);
        if (hovered || i == highlight) dl->AddRectFilled(at, end, ui::im(theme.bg2));
        dl->PushClipRect(ImVec2(at.x + 8, at.y), ImVec2(end.x - 8, end.y), true);
        const float cy = at.y + 14.0f;
        ui::paint_text(dl, ImVec2(at.x + 12, cy - 6.0f), symbol_picker_kind_mark(row), 10.0f, theme.text3,
                       ui::FontFamily::Monospace);
        ui::paint_text(dl, ImVec2(at.x + 30, cy - 7.5f), row.symbol, 12.5f, theme.text0);
        if (!row.name.empty()) ui::paint_text(dl, ImVec2(at.x + 104, cy - 6.5f), row.name, 11.0f, theme.text2);
        dl->PopClipRect();
        ImGui::PopID();
        if (clicked) picked = row.symbol;
      }
      ImGui::EndChild();
    }
    // Closing has to happen between BeginPopupEx and EndPopup, where this popup is the current
    // one.
    if (escape || picked) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  if (picked) {
    text = *picked;
    store->SetInt(popup_id, 0);
  }
  return picked;
}

}  // namespace korvane::chart::toolbar
