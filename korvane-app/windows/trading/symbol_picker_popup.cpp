#include "korvane-app/windows/trading/symbol_picker_popup.h"

#include <algorithm>
#include <unordered_set>

#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"
#include "korvane-core/market/suggested_symbols.h"

namespace korvane::windows {

namespace {

constexpr std::size_t kPickerMaxRows = 32;

}  // namespace

std::vector<SymbolCandidate> symbol_picker_candidates(std::string_view query, std::span<const std::string> own) {
  const std::string q = kit::to_upper(kit::trim(query));
  std::vector<SymbolCandidate> out;
  // A caller's symbol is seen even when the query leaves it out, so it never comes back as a
  // suggestion.
  std::unordered_set<std::string> seen;
  for (const std::string& s : own) {
    std::string u = kit::to_upper(s);
    if (u.empty() || !seen.insert(u).second || (!q.empty() && u.find(q) == std::string::npos)) continue;
    out.push_back({std::move(u), "", "TRACKED", true});
  }
  for (const market::SuggestedSymbol& b : market::suggested_symbols()) {
    std::string sym = kit::to_upper(b.symbol);
    if (seen.contains(sym)) continue;
    if (!q.empty() && sym.find(q) == std::string::npos && kit::to_upper(b.name).find(q) == std::string::npos) continue;
    seen.insert(sym);
    out.push_back({std::move(sym), std::string(b.name), std::string(b.category), false});
    if (out.size() >= kPickerMaxRows) break;
  }
  return out;
}

std::string_view symbol_candidate_badge(const SymbolCandidate& c) {
  if (c.tracked) return "\xE2\x80\xA2";
  if (c.category == "ETF") return "E";
  if (c.category == "STOCK") return "S";
  if (c.category == "INDEX") return "I";
  if (c.category == "FOREX") return "F";
  if (c.category == "CRYPTO") return "C";
  if (c.category == "COMMODITY") return "X";
  return "\xC2\xB7";
}

void picker_section_header(const ui::ThemeColors& colors, std::string_view text) {
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Dummy(ImVec2(8, 0));
  ImGui::SameLine(0, 0);
  ui::text_at_size(kit::to_upper(text), 9.0f, colors.text3);
  ImGui::Dummy(ImVec2(0, 2));
}

float symbol_picker_list_height(std::span<const SymbolCandidate> candidates) {
  // The lines the list lays out, each followed by the item spacing but the last: a section
  // header is 4 points, its text line and 2 points; 2 points go between the two sections.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float header = 4.0f + spacing + ui::measure_text("A", 9.0f).y + spacing + 2.0f + spacing;
  float height = 0;
  bool tracked_drawn = false, suggestions_drawn = false;
  for (const SymbolCandidate& c : candidates) {
    if (c.tracked && !tracked_drawn) {
      height += header;
      tracked_drawn = true;
    }
    if (!c.tracked && !suggestions_drawn) {
      if (tracked_drawn) height += 2.0f + spacing;
      height += header;
      suggestions_drawn = true;
    }
    height += 28.0f + spacing;
  }
  return std::max(height - spacing, 0.0f);
}

void symbol_picker_popup(const ui::ThemeColors& colors, std::span<const SymbolCandidate> candidates, int highlight,
                         ui::Language lang, std::optional<std::string>& picked, bool reveal) {
  if (candidates.empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::Dummy(ImVec2(8, 0));
    ImGui::SameLine(0, 0);
    ui::text_at_size(ui::tr(ui::TextKey{1232}, lang), 11.0f, colors.text2);
    ImGui::Dummy(ImVec2(0, 4));
    return;
  }
  if (!ImGui::BeginChild("picker_rows", ImVec2(0, std::min(symbol_picker_list_height(candidates), 220.0f)))) {
    ImGui::EndChild();
    return;
  }
  bool tracked_drawn = false, suggestions_drawn = false;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const SymbolCandidate& c = candidates[i];
    if (c.tracked && !tracked_drawn) {
      picker_section_header(colors, ui::tr_text("Your symbols", lang));
      tracked_drawn = true;
    }
    if (!c.tracked && !suggestions_drawn) {
      if (tracked_drawn) ImGui::Dummy(ImVec2(0, 2));
      picker_section_header(colors, ui::tr_text("Suggestions", lang));
      suggestions_drawn = true;
    }
    ImGui::PushID(static_cast<int>(i));
    const float w = ImGui::GetContentRegionAvail().x;
    const bool clicked = ImGui::InvisibleButton("row", ImVec2(std::max(w, 1.0f), 28));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    if (reveal && static_cast<int>(i) == highlight && !ImGui::IsRectVisible(min, max)) ImGui::SetScrollHereY(0.5f);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // One step above the popup's own fill (bg2), so the row the arrows are on shows.
    if (hovered || static_cast<int>(i) == highlight) dl->AddRectFilled(min, max, ui::im(colors.bg3));
    dl->PushClipRect(ImVec2(min.x + 8, min.y), ImVec2(max.x - 8, max.y), true);
    const float mid = (min.y + max.y) * 0.5f;
    auto centred = [&](float x, std::string_view text, float size, ui::Color col, ui::FontFamily fam) {
      const ImVec2 t = ui::measure_text(text, size, fam);
      ui::paint_text(dl, ImVec2(x, mid - t.y * 0.5f), text, size, col, fam);
    };
    centred(min.x + 12, symbol_candidate_badge(c), 10.0f, colors.text3, ui::FontFamily::Monospace);
    centred(min.x + 30, c.symbol, 12.5f, colors.text0, ui::FontFamily::Proportional);
    if (!c.name.empty()) centred(min.x + 104, c.name, 11.0f, colors.text2, ui::FontFamily::Proportional);
    dl->PopClipRect();
    if (clicked) picked = c.symbol;
  }
  ImGui::EndChild();
}

std::optional<std::string> symbol_picker(const ui::ThemeColors& colors, std::string_view id, std::string& buffer,
                                         std::string_view placeholder, float width, std::span<const std::string> own,
                                         ui::Language lang) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGuiStorage* store = ImGui::GetStateStorage();
  const ImGuiID open_key = ImGui::GetID("open"), hl_key = ImGui::GetID("highlight"), hover_key = ImGui::GetID("hover");
  const ui::WidgetResponse box = ui::text_input("box", buffer, {placeholder, width, 12.0f});
  const ImVec2 box_min = box.min, box_max = box.max;
  bool open = store->GetBool(open_key, false);
  int highlight = store->GetInt(hl_key, 0);
  const int highlight_before = highlight;
  // Enter ends the box's edit in the frame it is pressed: that frame still picks from the list.
  const bool entered = box.lost_focus && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter));
  const bool keys = box.has_focus || entered;
  // Open while the box has focus; losing focus alone (Tab) keeps it open, a click outside both
  // the box and the list or Escape closes it.
  if (box.has_focus)
    open = true;
  else if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !box.hovered && !store->GetBool(hover_key, false))
    open = false;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) open = false;
  std::optional<std::string> picked;
  // The list is read only by the focused box's keys and by the open popup.
  std::vector<SymbolCandidate> list;
  if (keys || open) {
    list = symbol_picker_candidates(buffer, own);
    // The list shrinks as the query grows: the highlight stays on a row.
    highlight = list.empty() ? 0 : std::clamp(highlight, 0, static_cast<int>(list.size()) - 1);
  }
  if (keys && !list.empty()) {
    // The arrows are the list's: keyboard navigation would take them to the next field.
    if (box.has_focus)
      ImGui::GetCurrentContext()->ActiveIdUsingNavDirMask |= (1u << ImGuiDir_Up) | (1u << ImGuiDir_Down);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow)))
      highlight = std::min(highlight + 1, static_cast<int>(list.size()) - 1);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) highlight = std::max(highlight - 1, 0);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) && highlight < static_cast<int>(list.size()))
      picked = list[highlight].symbol;
  }
  bool hovered = false;
  if (open && !picked) {
    // At least the box's width; else the larger of `width` and 240, up to the larger of `width` + 80 and 320.
    const float w = std::max(box_max.x - box_min.x, std::min(std::max(width, 240.0f), std::max(width + 80.0f, 320.0f)));
    const std::string popup_name = "##symbol_picker_popup" + std::string(id);
    ui::set_next_window_pos_on_screen(ImVec2(box_min.x, box_max.y), popup_name);
    ImGui::SetNextWindowSize(ImVec2(w, 0));
    ImGui::Begin(popup_name.c_str(), nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_AlwaysAutoResize);
    // Over the panel that owns the box, whichever window has focus.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    symbol_picker_popup(colors, list, highlight, lang, picked, highlight != highlight_before);
    // A row held down is the active item; the list is still under the pointer.
    hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImGui::End();
  }
  if (picked) {
    buffer = *picked;
    open = false;
    highlight = 0;
  }
  store->SetBool(open_key, open);
  store->SetInt(hl_key, highlight);
  store->SetBool(hover_key, hovered);
  ImGui::PopID();
  return picked;
}

}  // namespace korvane::windows
