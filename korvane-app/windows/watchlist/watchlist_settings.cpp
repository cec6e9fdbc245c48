// The "Watchlist Settings" dialog: a modal card over the whole window with the Display, Colors
// and Strip tabs; every row edits the panel's live settings at once.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/order_book/order_book_figures.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"

namespace korvane::windows {

namespace {

std::string wls_tr(std::string_view english, ui::Language lang) { return std::string(ui::tr_text(english, lang)); }

void wls_gap(float points) { ImGui::Dummy(ImVec2(0, points)); }

// A colour row over an optional override: shows the theme colour while none is set; an edit
// stores the row's colour as the override.
void wls_color_row(const ui::ThemeColors& c, std::string_view label, std::optional<Rgba8>& override_color,
                   ui::Color theme_color) {
  ui::Color held = theme_color;
  if (override_color)
    held = kit::premultiply(
        kit::rgba((*override_color)[0], (*override_color)[1], (*override_color)[2], (*override_color)[3]));
  if (ui::settings_color_row(c, label, held)) {
    const ui::Color s = kit::unmultiply(held);
    override_color = Rgba8{s.r, s.g, s.b, s.a};
  }
}

void wls_body(WatchlistSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedWatchlistSettings& r = s.stored;
  switch (s.dialog_tab) {
    case WatchlistTab::Colors: {
      ui::settings_section_header(c, wls_tr("DIRECTION", lang));
      wls_color_row(c, wls_tr("Up color", lang), r.up_color_override, c.watchlist_up);
      wls_color_row(c, wls_tr("Down color", lang), r.down_color_override, c.watchlist_down);
      wls_gap(10);
      ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
      bool reset = false;
      {
        ui::FontScope font(10.5f);
        reset = ImGui::Button((wls_tr("Reset colors to theme", lang) + "##wl_reset_colors").c_str());
      }
      ImGui::PopStyleColor();
      if (reset) r.up_color_override = r.down_color_override = std::nullopt;
      wls_gap(8);
      break;
    }
    case WatchlistTab::Strip: {
      ui::settings_section_header(c, wls_tr("TINT STRIP", lang));
      ui::settings_f32_row(c, wls_tr("Max at (%)", lang), r.strip_max_pct, 0.5f, 20.0f, 0.1f);
      float alpha = r.strip_max_alpha;
      if (ui::settings_f32_row(c, wls_tr("Max alpha (0-255)", lang), alpha, 0.0f, 255.0f, 1.0f))
        r.strip_max_alpha = watchlist_alpha_from_field(alpha);
      break;
    }
    default: {
      ui::settings_section_header(c, wls_tr("ROW", lang));
      ui::settings_f32_row(c, wls_tr("Row height", lang), r.row_height, 22.0f, 72.0f, 1.0f);
      ui::settings_toggle_row(c, wls_tr("Show exchange label", lang), r.show_exchange_label);
      wls_gap(8);
      ui::settings_section_header(c, wls_tr("INTERACTION", lang));
      ui::settings_toggle_row(c, wls_tr("Hover tooltip", lang), r.show_hover_tooltip);
      wls_gap(8);
      ui::settings_section_header(c, wls_tr("COLUMNS", lang));
      ui::settings_toggle_row(c, wls_tr("Change-% tint strip", lang), r.show_change_strip);
      wls_gap(8);
      break;
    }
  }
}

}  // namespace

std::uint8_t watchlist_alpha_from_field(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void draw_watchlist_settings(WatchlistSettings& settings, const ui::ThemeColors& c, ui::Language lang) {
  if (!settings.dialog_open) return;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const SettingsCard card = settings_card(screen.x, screen.y);
  const ImGuiID key = ImGui::GetID("wl_settings");
  const std::string backdrop_name = fmt::format("##wl_settings_backdrop{:08x}", key);
  const std::string card_name = fmt::format("##wl_settings_card{:08x}", key);
  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  bool close = false;
  const ImVec2 o(card.x, card.y), e(card.x + card.w, card.y + card.h);

  // The dimmed backdrop: takes every click outside the card, and a primary click closes.
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(kit::rgba(0, 0, 0, 170)));
  if (ImGui::Begin(backdrop_name.c_str(), nullptr, flags)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    if (ImGui::InvisibleButton("wl_settings_backdrop_hit", screen)) close = true;
    ImDrawList* bd = ImGui::GetWindowDrawList();
    bd->AddRectFilled(ImVec2(o.x - 6, o.y - 6 + 6), ImVec2(e.x + 6, e.y + 6 + 6), ui::im(kit::rgba(0, 0, 0, 60)),
                      16.0f);
    bd->AddRectFilled(ImVec2(o.x - 24, o.y + 18 - 24), ImVec2(e.x + 24, e.y + 18 + 24), ui::im(kit::rgba(0, 0, 0, 30)),
                      24.0f);
  }
  ImGui::End();
  ImGui::PopStyleColor();

  // The card.
  ImGui::SetNextWindowPos(o);
  ImGui::SetNextWindowSize(ImVec2(card.w, card.h));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::im(c.bg1));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(c.border1));
  const bool shown = ImGui::Begin(card_name.c_str(), nullptr, flags | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(5);
  if (!shown) {
    ImGui::End();
    return;
  }
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // Header.
  ImGui::SetCursorPos(ImVec2(30, (56 - ui::measure_text("A", 15.0f).y) / 2));
  ui::text_at_size("Watchlist Settings", 15.0f, c.text0, ui::FontFamily::Bold);
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 30, 13));
  if (ui::close_x_button(30, 30, c, ui::tr_text("Close (Esc)", lang))) close = true;
  dl->AddLine(ImVec2(o.x, o.y + 55.5f), ImVec2(e.x, o.y + 55.5f), ui::im(c.border1), 1.0f);
  // Tabs.
  const std::array<const char*, 3> tabs = {"Display", "Colors", "Strip"};
  std::uint8_t tab = static_cast<std::uint8_t>(settings.dialog_tab);
  float body_x = 0, body_y = 56;
  if (!card.narrow) {
    dl->AddRectFilled(ImVec2(o.x, o.y + 56), ImVec2(o.x + 190, e.y - 56), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x + 190.5f, o.y + 56), ImVec2(o.x + 190.5f, e.y - 56), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(8, 56 + 12));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    if (ImGui::BeginChild("wl_settings_nav", ImVec2(190 - 16, std::max(card.h - 112 - 24, 44.0f)), false,
                          ImGuiWindowFlags_NoBackground))
      for (std::size_t i = 0; i < tabs.size(); ++i)
        ui::settings_nav_item(c, static_cast<std::uint8_t>(i), ui::tr_text(tabs[i], lang), "", tab);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    body_x = 190;
  } else {
    dl->AddRectFilled(ImVec2(o.x, o.y + 56), ImVec2(e.x, o.y + 106), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x, o.y + 105.5f), ImVec2(e.x, o.y + 105.5f), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(10, 56 + 6));
    if (ImGui::BeginChild("wl_settings_chips", ImVec2(std::max(card.w - 20, 40.0f), 38), false,
                          ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground))
      for (std::size_t i = 0; i < tabs.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 6);
        ui::text_chip(c, static_cast<std::uint8_t>(i), ui::tr_text(tabs[i], lang), tab);
      }
    ImGui::EndChild();
    body_y = 106;
  }
  settings.dialog_tab = static_cast<WatchlistTab>(std::min<std::uint8_t>(tab, 2));
  // Content.
  ImGui::SetCursorPos(ImVec2(body_x + 24, body_y + 18));
  const ImVec2 body_size(std::max(card.w - body_x - 48, 40.0f), std::max(card.h - body_y - 18 - 74, 40.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 5));
  if (ImGui::BeginChild("wl_settings_body", body_size, false)) wls_body(settings, c, lang);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // Footer.
  dl->AddRectFilled(ImVec2(o.x, e.y - 56), e, ui::im(c.bg0), 12.0f, ImDrawFlags_RoundCornersBottom);
  dl->AddLine(ImVec2(o.x, e.y - 55.5f), ImVec2(e.x, e.y - 55.5f), ui::im(c.border1), 1.0f);
  const std::string_view hint = ui::tr_text("Esc to close", lang);
  const float hint_w = ui::measure_text(hint, 10.5f).x;
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96 - 12 - hint_w, card.h - 56 + (56 - ui::measure_text(hint, 10.5f).y) / 2));
  ui::text_at_size(hint, 10.5f, c.text3);
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96, card.h - 56 + 12));
  if (ui::solid_button(wls_tr("Done", lang) + "##wl_settings_done", ImVec2(96, 32), c.accent, c.accent,
                       kit::rgba(255, 255, 255), 12.0f))
    close = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  ImGui::End();
  if (close) settings.dialog_open = false;
}

}  // namespace korvane::windows
