// The order book's settings card: a modal over the whole window with the Display, Colors,
// Heatmap and Trading tabs; every row edits the panel's live settings at once.
#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/order_book/order_book_panel.h"

namespace korvane::windows {

namespace {

std::string obs_tr(std::string_view english, ui::Language lang) { return std::string(ui::tr_text(english, lang)); }

void obs_gap(float points) { ImGui::Dummy(ImVec2(0, points)); }

void obs_hint(std::string_view text, const ui::ThemeColors& c) {
  ui::FontScope font(10.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// A colour row over an optional override: shows the theme colour while none is set; an edit
// stores the row's colour as the override.
void obs_color_row(const ui::ThemeColors& c, std::string_view label, std::optional<Rgba8>& override_color,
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

void obs_display_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, obs_tr("ROWS", lang));
  ui::settings_int_row(c, obs_tr("Levels per side", lang), r.levels, 4, 64);
  ui::settings_u8_row(c, obs_tr("Price decimals", lang), r.decimals, 0, 8);
  ui::settings_f64_row(c, obs_tr("Highlight ≥ size", lang), r.highlight_large_size, 0, 1000000, 1);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("COLUMNS", lang));
  ui::settings_toggle_row(c, obs_tr("Cumulative column", lang), r.show_cumulative_col);
  ui::settings_toggle_row(c, obs_tr("Per-level imbalance stripe", lang), r.show_per_level_imbalance);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("CHROME", lang));
  ui::settings_toggle_row(c, obs_tr("Spread row", lang), r.show_spread_row);
  ui::settings_toggle_row(c, obs_tr("Show imbalance bar", lang), r.show_imbalance_bar);
  ui::settings_toggle_row(c, obs_tr("Show depth chart", lang), r.show_depth_chart);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("Custom Group Sizes", lang));
  obs_gap(4);
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < r.custom_group_sizes.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(group_size_label(r.custom_group_sizes[i]), 10.5f, c.text1, ui::FontFamily::Monospace);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text3));
    if (ImGui::SmallButton("\xC3\x97##remove_group")) remove = i;  // ×
    ImGui::PopStyleColor(2);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", obs_tr("Remove", lang).c_str());
    ImGui::PopID();
  }
  if (remove) r.custom_group_sizes.erase(r.custom_group_sizes.begin() + static_cast<std::ptrdiff_t>(*remove));
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("New", lang), 10.0f, c.text2);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110.0f);
  const double lo = 0.000001, hi = 1000000;
  ImGui::DragScalar("##ob_new_group", ImGuiDataType_Double, &s.new_group_size, 0.01f, &lo, &hi, "%.6g",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  if (ImGui::Button((obs_tr("Add", lang) + "##ob_add_group").c_str()))
    add_custom_group_size(r.custom_group_sizes, s.new_group_size);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", obs_tr("Custom Group Sizes", lang).c_str());
  obs_gap(8);
}

void obs_colors_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, obs_tr("SIDES", lang));
  obs_color_row(c, obs_tr("Bid color", lang), r.bid_color_override, c.orderbook_bid);
  obs_color_row(c, obs_tr("Ask color", lang), r.ask_color_override, c.orderbook_ask);
  obs_color_row(c, obs_tr("Large-size highlight", lang), r.large_color_override, c.orderbook_large);
  obs_gap(10);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  bool reset = false;
  {
    ui::FontScope font(10.5f);
    reset = ImGui::Button((obs_tr("Reset colors to theme", lang) + "##ob_reset_colors").c_str());
  }
  ImGui::PopStyleColor();
  if (reset) r.bid_color_override = r.ask_color_override = r.large_color_override = std::nullopt;
  obs_gap(8);
}

void obs_heatmap_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, obs_tr("SIZE BAR OPACITY", lang));
  ui::settings_f32_row(c, obs_tr("Normal rows", lang), r.heatmap_normal_alpha, 0, 1, 0.01f);
  ui::settings_f32_row(c, obs_tr("Large rows", lang), r.heatmap_large_alpha, 0, 1, 0.01f);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("IMBALANCE BAR", lang));
  ui::settings_f32_row(c, obs_tr("Opacity", lang), r.imbalance_bar_alpha, 0, 1, 0.01f);
  obs_gap(8);
}

void obs_trading_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, obs_tr("QUICK ORDER", lang));
  ui::settings_f64_row(c, obs_tr("Default qty", lang), r.default_qty, 0.000001, 10000, 0.001);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("Quantity presets", lang));
  obs_hint(
      ui::tr_text("Up to four quick-fill values for the order-book qty input. Leave a slot at 0 to hide it.", lang), c);
  obs_gap(4);
  for (std::size_t i = 0; i < r.qty_presets.size(); ++i)
    ui::settings_f64_row(c, fmt::format("#{}", i + 1), r.qty_presets[i], 0, 10000, 0.001);
  obs_gap(8);
  ui::settings_section_header(c, obs_tr("CLICK BEHAVIOUR", lang));
  ui::settings_toggle_row(c, obs_tr("Click-to-trade rows", lang), r.click_to_trade);
  obs_gap(2);
  obs_hint(ui::tr_text("When enabled: left-click a bid row places a Buy limit at that price; left-click an ask row "
                       "places a Sell limit. Disable to make rows inert (observation-only mode).",
                       lang),
           c);
}

void orderbook_settings_body(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  switch (s.settings_tab) {
    case 1:
      obs_colors_tab(s, c, lang);
      break;
    case 2:
      obs_heatmap_tab(s, c, lang);
      break;
    case 3:
      obs_trading_tab(s, c, lang);
      break;
    default:
      obs_display_tab(s, c, lang);
      break;
  }
}

}  // namespace

void orderbook_settings_window(ui::Language lang, OrderBookPanelSettings& settings, const ui::ThemeColors& c) {
  if (!settings.settings_open) return;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const SettingsCard card = settings_card(screen.x, screen.y);
  const ImGuiID key = ImGui::GetID("ob_settings");
  const std::string backdrop_name = fmt::format("##ob_settings_backdrop{:08x}", key);
  const std::string card_name = fmt::format("##ob_settings_card{:08x}", key);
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
    if (ImGui::InvisibleButton("ob_settings_backdrop_hit", screen)) close = true;
    ImDrawList* bd = ImGui::GetWindowDrawList();
    bd->AddRectFilled(ImVec2(o.x - 6, o.y - 6), ImVec2(e.x + 6, e.y + 6), ui::im(kit::rgba(0, 0, 0, 60)), 16.0f);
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
  ImGui::SetCursorPos(ImVec2(20, (56 - ui::measure_text("A", 15.0f).y) / 2));
  ui::text_at_size(ui::tr_text("Order Book Settings", lang), 15.0f, c.text0, ui::FontFamily::Bold);
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 30, 13));
  if (ui::close_x_button(30, 30, c, ui::tr_text("Close (Esc)", lang))) close = true;
  dl->AddLine(ImVec2(o.x, o.y + 56), ImVec2(e.x, o.y + 56), ui::im(c.border1), 1.0f);
  // Tab navigation.
  const std::array<const char*, 4> tabs = {"Display", "Colors", "Heatmap", "Trading"};
  float body_x = 0, body_y = 56;
  if (!card.narrow) {
    dl->AddRectFilled(ImVec2(o.x, o.y + 57), ImVec2(o.x + 190, e.y - 56), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x + 190, o.y + 56), ImVec2(o.x + 190, e.y - 56), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(8, 56 + 12));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3, 3));
    if (ImGui::BeginChild("ob_settings_nav", ImVec2(190 - 16, std::max(card.h - 112 - 24, 44.0f)), false,
                          ImGuiWindowFlags_NoBackground))
      for (std::size_t i = 0; i < tabs.size(); ++i)
        ui::settings_nav_item(c, static_cast<std::uint8_t>(i), ui::tr_text(tabs[i], lang), "", settings.settings_tab);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    body_x = 190;
  } else {
    dl->AddRectFilled(ImVec2(o.x, o.y + 57), ImVec2(e.x, o.y + 56 + 50), ui::im(c.bg0));
    dl->AddLine(ImVec2(o.x, o.y + 106), ImVec2(e.x, o.y + 106), ui::im(c.border1), 1.0f);
    ImGui::SetCursorPos(ImVec2(10, 56 + 6));
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (i > 0) ImGui::SameLine(0, 6);
      ui::text_chip(c, static_cast<std::uint8_t>(i), ui::tr_text(tabs[i], lang), settings.settings_tab);
    }
    body_y = 106;
  }
  // Body.
  ImGui::SetCursorPos(ImVec2(body_x + 24, body_y + 18));
  const ImVec2 body_size(std::max(card.w - body_x - 48, 40.0f), std::max(card.h - body_y - 56 - 36, 40.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 5));
  if (ImGui::BeginChild("ob_settings_body", body_size, false)) orderbook_settings_body(settings, c, lang);
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // Footer.
  dl->AddRectFilled(ImVec2(o.x, e.y - 56), e, ui::im(c.bg0), 12.0f, ImDrawFlags_RoundCornersBottom);
  dl->AddLine(ImVec2(o.x, e.y - 56), ImVec2(e.x, e.y - 56), ui::im(c.border1), 1.0f);
  const std::string_view hint = ui::tr_text("Esc to close", lang);
  const float hint_w = ui::measure_text(hint, 10.5f).x;
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96 - 12 - hint_w, card.h - 56 + (56 - ui::measure_text(hint, 10.5f).y) / 2));
  ui::text_at_size(hint, 10.5f, c.text3);
  ImGui::SetCursorPos(ImVec2(card.w - 20 - 96, card.h - 56 + 12));
  if (ui::solid_button(obs_tr("Done", lang) + "##ob_settings_done", ImVec2(96, 32), c.accent, c.accent,
                       kit::rgba(255, 255, 255), 12.0f))
    close = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  ImGui::End();
  if (close) settings.settings_open = false;
}

}  // namespace korvane::windows
