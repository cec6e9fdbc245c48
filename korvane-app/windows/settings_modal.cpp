/*
 * Draws a modal settings dialog from two ordinary ImGui windows: a backdrop over the whole
 * display, and above it a card with header, tabs, the caller's body and a footer. It runs once per
 * frame and keeps nothing itself; the caller owns the open flag and the tab index, and its body
 * callback draws the content. Every way of closing sets one local flag, which reaches the caller
 * only after both windows have ended.
 */
#include "korvane-app/windows/settings_modal.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/text_areas.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/order_book/order_book_figures.h"

namespace korvane::windows {

void settings_modal(const SettingsModalSpec& spec, bool& open, std::uint8_t& tab, const ui::ThemeColors& c,
                    const std::function<void()>& body) {
  if (!open) return;
  const ui::Language lang = spec.language;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const SettingsCard card = settings_card(screen.x, screen.y);
  // The ID depends on the caller's ID stack, so the same dialog opened from two panels gets
  // separate window names.
  const ImGuiID key = ImGui::GetID(spec.id.data(), spec.id.data() + spec.id.size());
  const std::string backdrop_name = fmt::format("##{}_backdrop{:08x}", spec.id, key);
  const std::string card_name = fmt::format("##{}_card{:08x}", spec.id, key);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  bool close = false;
  const ImVec2 o(card.x, card.y), e(card.x + card.w, card.y + card.h);

  // The backdrop takes every click outside the card; a primary click closes.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  // These three variables stay pushed for the card as well, which adds two of its own; all five
  // are popped together after the card's Begin.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(kit::rgba(0, 0, 0, 170)));
  if (ImGui::Begin(backdrop_name.c_str(), nullptr, flags)) {
    // Both windows are raised on every frame, the backdrop first and the card second, so the card
    // ends up on top and the panels stay below both.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (ImGui::InvisibleButton("settings_modal_backdrop_hit", screen)) close = true;
    ImDrawList* bd = ImGui::GetWindowDrawList();
    // The card's shadow, two translucent layers. It is painted in the backdrop because the card's
    // own window would clip it at the edge.
    bd->AddRectFilled(ImVec2(o.x - 6, o.y), ImVec2(e.x + 6, e.y + 12), ui::im(kit::rgba(0, 0, 0, 60)), 16.0f);
    bd->AddRectFilled(ImVec2(o.x - 24, o.y + 18 - 24), ImVec2(e.x + 24, e.y + 18 + 24), ui::im(kit::rgba(0, 0, 0, 30)),
                      24.0f);
  }
  ImGui::End();
  ImGui::PopStyleColor();

  ImGui::SetNextWindowPos(o);
  ImGui::SetNextWindowSize(ImVec2(card.w, card.h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(c.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
  const bool shown = ImGui::Begin(card_name.c_str(), nullptr, flags | ImGuiWindowFlags_NoScrollbar);
  // Begin has already read the window's style, so it is dropped here before the contents and child
  // windows could inherit it.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(5);
  if (!shown) {
    // ImGui requires End even when Begin returns false.
    ImGui::End();
    return;
  }
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Header: title at the left, the close button at the right.
  ImGui::SetCursorPos(ImVec2(20, (56 - ui::measure_text("A", 15.0f).y) / 2));
  ui::text_at_size(spec.title, 15.0f, c.text0, ui::FontFamily::Bold);
  // 13 points above and below the 30-point button fill the 56-point header.
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 30, 13));
  if (ui::close_x_button(30, 30, c, ui::tr_text("Close (Esc)", lang))) close = true;
  dl->AddLine(ImVec2(o.x, o.y + 56), ImVec2(e.x, o.y + 56), ui::im(c.border1), 1.0f);
  // Navigation.
  float body_x = 0, body_y = 56;
  // A wide card has a 190-point column for the tabs; a narrow one has a 50-point strip of chips
  // below the header, which moves the body down to 106.
  if (!card.narrow) {
    dl->AddRectFilled(ImVec2(o.x, o.y + 57), ImVec2(o.x + 190, e.y - 56), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x + 190, o.y + 56), ImVec2(o.x + 190, e.y - 56), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(8, 56 + 12));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    // The height leaves out header and footer (112) and a margin of 12 at both ends: a card 600
    // high gives 464. The lower limit keeps the value positive, since ImGui reads zero or negative
    // child sizes as relative to the remaining space.
    if (ImGui::BeginChild("settings_modal_nav", ImVec2(190 - 16, std::max(card.h - 112 - 24, 44.0f)), false,
                          ImGuiWindowFlags_NoBackground))
      for (std::size_t i = 0; i < spec.tabs.size(); ++i)
        ui::settings_nav_item(c, static_cast<std::uint8_t>(i),
                              ui::tr_text(spec.tabs[i], {ui::kPanelSettingsTexts}, lang), "", tab);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    body_x = 190;
  } else {
    dl->AddRectFilled(ImVec2(o.x, o.y + 57), ImVec2(e.x, o.y + 56 + 50), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x, o.y + 106), ImVec2(e.x, o.y + 106), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(10, 56 + 6));
    for (std::size_t i = 0; i < spec.tabs.size(); ++i) {
      if (i > 0) ImGui::SameLine(0, 6);
      ui::text_chip(c, static_cast<std::uint8_t>(i), ui::tr_text(spec.tabs[i], {ui::kPanelSettingsTexts}, lang), tab);
    }
    body_y = 106;
  }
  // Body.
  ImGui::SetCursorPos(ImVec2(body_x + 24, body_y + 18));
  // 24 points are kept free on both sides and 18 above and below. A wide card of 800 by 600 leaves
  // 562 by 452.
  const ImVec2 body_size(std::max(card.w - body_x - 48, 40.0f), std::max(card.h - body_y - 56 - 36, 40.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 5));
  if (ImGui::BeginChild("settings_modal_body", body_size, false)) body();
  // EndChild is due whether or not BeginChild returned true; only the body is skipped for a hidden
  // child.
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // Footer.
  dl->AddRectFilled(ImVec2(o.x, e.y - 56), e, ui::im(c.bg0), 12.0f, ImDrawFlags_RoundCornersBottom);
  dl->AddLine(ImVec2(o.x, e.y - 56), ImVec2(e.x, e.y - 56), ui::im(c.border1), 1.0f);
  const std::string_view hint = ui::tr_text("Esc to close", lang);
  const float hint_w = ui::measure_text(hint, 10.5f).x;
  // Placed from the right edge: margin 20, button 96, gap 12, then the hint's own width. A hint 60
  // wide on a card of 800 starts at 612.
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96 - 12 - hint_w, card.h - 56 + (56 - ui::measure_text(hint, 10.5f).y) / 2));
  ui::text_at_size(hint, 10.5f, c.text3);
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96, card.h - 56 + 12));
  if (ui::solid_button(std::string(ui::tr_text("Done", lang)) + "##settings_modal_done", ImVec2(96, 32), c.accent,
                       c.accent, kit::rgba(255, 255, 255), 12.0f))
    close = true;
  // The false turns key repeat off, so holding Escape counts as one press.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) close = true;
  ImGui::End();
  // Written last, so the frame in which the dialog closes is still drawn completely and every
  // Begin has its End.
  if (close) open = false;
}

}  // namespace korvane::windows
