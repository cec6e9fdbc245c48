/*
 * Draws the modal for adding a comparison symbol to a chart and hands a pick on to the overlay
 * code. The host paints the backdrop, opens a centred ImGui window and runs the body. The body
 * edits the search text, filters the suggestion table by it and returns a symbol on a click or
 * Enter. Open flag, search text, overlay mode and highlighted row live in the ChartWindowState, so
 * they carry over between frames. Within a frame the order matters: text input, then filtering,
 * then keys, then the list, because each step uses the result of the one before.
 */
#include "korvane-app/chart/indicator_menu/compare_modal.h"

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/indicator_menu/menu_widgets.h"
#include "korvane-app/chart/toolbar/chart_header.h"
#include "korvane-app/chart/toolbar/symbol_picker.h"
#include "korvane-app/chart/toolbar/symbol_search_popup.h"
#include "korvane-app/shell/keys.h"
#include "korvane-app/ui/icons.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::indicator_menu {

namespace {

std::string_view compare_text(std::uint16_t key, ui::Language lang) { return ui::tr(ui::TextKey{key}, lang); }

// Clears the search so that the next opening starts with an empty field and the full list. The
// highlighted row and the overlay mode are not touched here; the body clamps the highlight against
// the list it is about to show.
void close_compare_modal(ChartWindowState& w) {
  w.menus.overlay_pair_window_open = false;
  w.menus.overlay_pair_search.clear();
}

// Puts the typed text in place of the first "{q}" in the translated pattern. A translation without
// the placeholder is returned unchanged.
std::string no_results_text(std::string_view typed, ui::Language lang) {
  const std::string_view pattern = compare_text(2507, lang);
  std::string out(pattern);
  const auto at = out.find("{q}");
  if (at != std::string::npos) out.replace(at, 3, typed);
  return out;
}

}  // namespace

bool compare_modal_narrow(float screen_w) { return screen_w < 600.0f; }

// Narrow screens get nearly the whole area, wide ones a capped dialog: 500 x 700 gives 484 x 684,
// 1280 x 800 gives 520 x 480. The narrow minimum wins over the screen, so a 280 wide screen still
// yields 280, not 264.
ImVec2 compare_modal_size(ImVec2 s) {
  ImVec2 size = compare_modal_narrow(s.x) ? ImVec2(std::max(s.x - 16.0f, 280.0f), std::max(s.y - 16.0f, 360.0f))
                                          : ImVec2(std::min(s.x - 64.0f, 520.0f), std::min(s.y - 64.0f, 480.0f));
  // A NaN width fails the narrow test and passes through std::min unchanged, so it ends up here as
  // 520. An infinite height on a narrow screen becomes 360.
  if (!std::isfinite(size.x)) size.x = compare_modal_narrow(s.x) ? 280.0f : 520.0f;
  if (!std::isfinite(size.y)) size.y = compare_modal_narrow(s.x) ? 360.0f : 480.0f;
  return size;
}

// Returns positions in the suggestion table, in table order, so callers must index that same
// table. Empty input keeps every row but the chart's own.
std::vector<std::size_t> compare_suggestions(std::string_view input, std::string_view own) {
  const std::string q = kit::ascii_upper(input);
  std::vector<std::size_t> out;
  const auto rows = toolbar::suggested_symbols();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].symbol == own) continue;
    // The query is upper-cased but the symbol is searched as stored, so letters in a symbol match
    // only where the table has them in capitals. The name is upper-cased for the comparison.
    if (q.empty() || rows[i].symbol.find(q) != std::string_view::npos ||
        kit::ascii_upper(rows[i].name).find(q) != std::string::npos)
      out.push_back(i);
  }
  return out;
}

std::optional<std::string> draw_compare_modal(ChartWindowState& w, const ui::ThemeColors& theme, ImVec2 size,
                                              bool narrow, std::uint32_t chart_id) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  toolbar::ChartMenusState& m = w.menus;
  std::size_t& highlight = w.indicator_modal.compare_highlight;
  std::optional<std::string> chosen;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetWindowPos();
  // Close button.
  const ImVec2 cb(origin.x + size.x - 38, origin.y + 6);
  ImGui::SetCursorScreenPos(cb);
  const bool close = ImGui::InvisibleButton("##compare_close", ImVec2(32, 32));
  log_widget_rect("compare_close", cb, ImVec2(cb.x + 32, cb.y + 32));
  const bool close_hot = ImGui::IsItemHovered();
  if (close_hot) dl->AddRectFilled(cb, ImVec2(cb.x + 32, cb.y + 32), ui::im(theme.bg2), 6.0f);
  ui::paint_icon(dl, ImVec2(cb.x + 9, cb.y + 9), ImVec2(cb.x + 23, cb.y + 23), ui::Icon::Close,
                 close_hot ? theme.text0 : theme.text2);
  ImGui::SetCursorScreenPos(ImVec2(origin.x + 12, origin.y + 12));
  ImGui::BeginGroup();
  // The close button ends 38 below the window top. In the narrow layout this gap pushes the field
  // from 12 to about 50, beneath the button, so it can use the full width; the wide layout keeps
  // them side by side and gives up 40 of width instead.
  ui::gap(narrow ? 38 : 4, ui::GapSpacing::Inside);
  const float field_w = size.x - 80 - (narrow ? 0 : 40);
  draw_box(BoxStyle{10, 10, 6, 6, theme.bg0, theme.border1, 6, ImVec2(size.x - 24 - (narrow ? 0 : 40) - 20, 0)}, [&] {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ui::paint_icon(ImGui::GetWindowDrawList(), ImVec2(p.x, p.y + 2), ImVec2(p.x + 16, p.y + 18), ui::Icon::Search,
                   theme.text2);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 20, p.y));
    // The focus request is spent once. Repeating it in later frames would keep pulling the focus
    // back into the field.
    if (m.overlay_pair_window_init) {
      ImGui::SetKeyboardFocusHere();
      m.overlay_pair_window_init = false;
    }
    ImGui::SetNextItemWidth(field_w);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(theme.text0));
    const ui::FontScope font(13.0f);
    ImGui::InputTextWithHint("##compare_input", std::string(compare_text(1227, lang)).c_str(), &m.overlay_pair_search);
    ImGui::PopStyleColor(2);
  });
  ui::gap(6, ui::GapSpacing::Inside);
  // Mode tiles: 0 "Compare (both lines)", 1 "Line over chart".
  const float tile_w = (size.x - 28) * 0.5f;
  // Two tiles and the gap of 4 fill the same width as the list: at 520 wide that is 246 + 4 + 246
  // = 496.
  for (int mode = 0; mode < 2; ++mode) {
    if (mode) ImGui::SameLine(0, 4);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::PushID(mode);
    const bool clicked = ImGui::InvisibleButton("##mode", ImVec2(tile_w, 26));
    ImGui::PopID();
    log_widget_rect(mode == 0 ? "compare_mode0" : "compare_mode1", p, ImVec2(p.x + tile_w, p.y + 26));
    // Compared before the click below is stored, so a newly chosen tile is painted as current from
    // the next frame.
    const bool current = (mode == 1) == m.overlay_line_on_top;
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 q(p.x + tile_w, p.y + 26);
    ImU32 fill = ui::im(theme.bg0);
    if (current) {
      fill = ui::im(kit::fade(theme.accent, 0.25f));
    } else if (hovered) {
      // The background's red channel stands for its brightness: 128 or more gets a faint black
      // wash, less gets a faint grey one.
      fill = ui::im(kit::unmultiply(theme.bg0).r >= 128 ? ui::Color{0, 0, 0, 6} : ui::Color{42, 42, 42, 6});
    }
    dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, q, fill, 4.0f);
    dl->AddRect(p, q, ui::im(current ? theme.accent : theme.border1), 4.0f, 0, 1.0f);
    const std::string_view label = compare_text(mode == 0 ? 1228 : 1230, lang);
    const ImVec2 ts = ui::measure_text(label, 11.0f);
    ui::paint_text(dl, ImVec2(p.x + (tile_w - ts.x) * 0.5f, p.y + (26 - ts.y) * 0.5f), label, 11.0f,
                   current ? theme.text0 : theme.text2);
    if (hovered) ImGui::SetTooltip("%s", std::string(compare_text(mode == 0 ? 1229 : 1231, lang)).c_str());
    if (clicked) m.overlay_line_on_top = mode == 1;
  }
  ui::gap(6, ui::GapSpacing::Inside);
  // Suggestions and keys.
  const auto rows = toolbar::suggested_symbols();
  // Filtering after the input field lets a character typed in this frame narrow the list at once.
  // The symbol is upper-cased because the filter compares it exactly.
  const auto kept = compare_suggestions(m.overlay_pair_search, kit::ascii_upper(w.view.symbol));
  const std::size_t count = kept.size();
  bool down = false, up = false, escape = false, enter = false;
  for (const shell::KeyEvent& e : shell::frame_key_events(ImGui::GetCurrentContext())) {
    if (!e.pressed) continue;
    down |= e.key == shell::Key::ArrowDown;
    up |= e.key == shell::Key::ArrowUp;
    escape |= e.key == shell::Key::Escape;
    enter |= e.key == shell::Key::Enter;
  }
  // Written as an addition because count - 1 would wrap around for an empty list.
  if (down && highlight + 1 < count) ++highlight;
  if (up && highlight > 0) --highlight;
  // A shorter list can leave the highlight past its end: 7 with three rows left becomes 2. With no
  // rows it is 0, and the test for Enter below then fails, so nothing is picked.
  highlight = count == 0 ? 0 : std::min(highlight, count - 1);
  if (enter && highlight < count) chosen = std::string(rows[kept[highlight]].symbol);
  // The list.
  // At most h - 90 tall, and never past the window's bottom (the narrow layout starts lower).
  const float list_h = std::min(size.y - 90, ImGui::GetWindowPos().y + size.y - ImGui::GetCursorScreenPos().y);
  // The minimum of 40 keeps the height positive; ImGui reads zero or negative child sizes as
  // relative to the remaining space.
  ImGui::BeginChild("compare_suggestion_list", ImVec2(size.x - 24, std::max(list_h, 40.0f)), false);
  if (count == 0) {
    ui::gap(40, ui::GapSpacing::Inside);
    const std::string t = no_results_text(m.overlay_pair_search, lang);
    const float tw = ui::measure_text(t, 13.0f).x;
    ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - tw) * 0.5f, 0.0f));
    menu_text(t, 13.0f, theme.text2);
  }
  for (std::size_t k = 0; k < count; ++k) {
    const auto& s = rows[kept[k]];
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float rw = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    // The ID is the table position, not the list position, so a row keeps its identity while
    // typing shifts it up or down.
    ImGui::PushID(static_cast<int>(kept[k]));
    const bool clicked = ImGui::InvisibleButton("##suggestion", ImVec2(rw, 36));
    ImGui::PopID();
    log_widget_rect(s.symbol, p, ImVec2(p.x + rw, p.y + 36));
    const bool hovered = ImGui::IsItemHovered();
    // The pointer and the arrow keys share one highlight. Enter was handled above, so a hover
    // counts for Enter from the next frame.
    if (hovered) highlight = k;
    const bool hl = highlight == k;
    ImDrawList* ldl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + rw, p.y + 36);
    if (hl) {
      ldl->AddRectFilled(p, q, ui::im(theme.bg2));
      ldl->AddRectFilled(p, ImVec2(p.x + 3, q.y), IM_COL32(255, 140, 0, 255));
    }
    // Here size is the font size and hides the modal's size parameter.
    auto centred = [&](float x, std::string_view t, float size, ui::Color c) {
      const ImVec2 ts = ui::measure_text(t, size);
      ui::paint_text(ldl, ImVec2(p.x + x, p.y + (36 - ts.y) * 0.5f), t, size, c);
    };
    centred(10, s.category, 10.0f, theme.text3);
    centred(62, s.symbol, 13.0f, hl ? theme.text0 : theme.text1);
    centred(132, s.name, 11.0f, theme.text2);
    if (k + 1 < count) ldl->AddLine(ImVec2(p.x + 8, q.y - 0.5f), ImVec2(q.x - 8, q.y - 0.5f), ui::im(theme.border0));
    if (clicked) chosen = std::string(s.symbol);
  }
  ImGui::EndChild();
  ImGui::EndGroup();
  (void)chart_id;
  // Closing clears the search text, so it has to follow the list, which still shows it in the
  // empty message. The pick is a string of its own and survives the clearing.
  if (close || escape || chosen) close_compare_modal(w);
  return chosen;
}

// The chart id is part of the backdrop and window names, so modals of different charts do not
// share ImGui state.
void compare_modal_host(ChartWindowState& w, const ui::ThemeColors& theme, std::uint32_t chart_id) {
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  if (toolbar::modal_backdrop("##compare_backdrop" + std::to_string(chart_id), ui::im(ui::Color{3, 5, 13, 200}))) {
    close_compare_modal(w);
    return;
  }
  const bool narrow = compare_modal_narrow(screen.x);
  const ImVec2 size = compare_modal_size(screen);
  const ImVec2 pos((screen.x - size.x) * 0.5f, (screen.y - size.y) * 0.5f);
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(theme.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(theme.border1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(("##compare_modal" + std::to_string(chart_id)).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  // Begin has already taken these values; popping them now keeps them from reaching the child
  // windows of the body.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // The shadow sits under the window, in the backdrop's layer.
  ImGui::GetBackgroundDrawList()->AddRectFilled(
      ImVec2(pos.x - 2, pos.y + 2), ImVec2(pos.x + size.x + 2, pos.y + size.y + 6), IM_COL32(0, 0, 0, 60), 8.0f);
  const std::optional<std::string> chosen = draw_compare_modal(w, theme, size, narrow, chart_id);
  ImGui::End();
  // The overlay is added after End, once drawing with the window state is finished.
  if (chosen) toolbar::add_overlay_pair(w, *chosen);
}

}  // namespace korvane::chart::indicator_menu
