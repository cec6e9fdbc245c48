// The order book's settings card: a modal over the whole window with the Display, Colors,
// Heatmap and Trading tabs; every row edits the panel's live settings at once.
#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/order_book/order_book_panel.h"
#include "korvane-app/windows/settings_modal.h"

namespace korvane::windows {

namespace {

// Small wrapped help text. The view need not end in a zero byte, which is why both its ends are
// passed on, and TextUnformatted prints a percent sign as it stands.
void obs_hint(std::string_view text, const ui::ThemeColors& c) {
  ui::FontScope font(10.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  // A wrap position of 0 wraps at the right edge of the content area, so the hint follows the
  // width of the card.
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Edits go through a reference into the live settings, so there is no apply or cancel step. The
// exception is `new_group_size`, a draft outside the stored block that reaches the list only
// through the Add button.
void obs_display_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, ui::tr_string("ROWS", lang));
  ui::settings_int_row(c, ui::tr_string("Levels per side", lang), r.levels, 4, 64);
  ui::settings_u8_row(c, ui::tr_string("Price decimals", lang), r.decimals, 0, 8);
  ui::settings_f64_row(c, ui::tr_string("Highlight ≥ size", lang), r.highlight_large_size, 0, 1000000, 1);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("COLUMNS", lang));
  ui::settings_toggle_row(c, ui::tr_string("Cumulative column", lang), r.show_cumulative_col);
  ui::settings_toggle_row(c, ui::tr_string("Per-level imbalance stripe", lang), r.show_per_level_imbalance);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("CHROME", lang));
  ui::settings_toggle_row(c, ui::tr_string("Spread row", lang), r.show_spread_row);
  ui::settings_toggle_row(c, ui::tr_string("Show imbalance bar", lang), r.show_imbalance_bar);
  ui::settings_toggle_row(c, ui::tr_string("Show depth chart", lang), r.show_depth_chart);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("Custom Group Sizes", lang));
  ui::gap(4);
  // The index is only noted inside the loop and erased after it. Erasing at once would shift the
  // later sizes down under the running index, so the next one would be skipped for that frame.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < r.custom_group_sizes.size(); ++i) {
    // Each remove button has the same label, so the row index on the ID stack is what tells them
    // apart.
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(group_size_label(r.custom_group_sizes[i]), 10.5f, c.text1, ui::FontFamily::Monospace);
    ImGui::SameLine();
    // Colour 0 has zero alpha, so the button shows no background until it is hovered or pressed.
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text3));
    if (ImGui::SmallButton("\xC3\x97##remove_group")) remove = i;  // ×
    ImGui::PopStyleColor(2);
    // Popping colours submits no item, so the hover test still refers to the remove button.
    // Another widget placed in between would take the tooltip over.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui::tr_string("Remove", lang).c_str());
    ImGui::PopID();
  }
  // With sizes 0.5, 1 and 5, a click on the second row sets index 1 and leaves 0.5 and 5. The row
  // IDs are positions, so the size 5 is drawn under ID 1 from the next frame on.
  if (remove) r.custom_group_sizes.erase(r.custom_group_sizes.begin() + static_cast<std::ptrdiff_t>(*remove));
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("New", lang), 10.0f, c.text2);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110.0f);
  // The lower limit is above zero, so an edit in this field cannot leave a group size of zero or
  // less.
  const double lo = 0.000001, hi = 1000000;
  // A drag alone already stops at the limits; AlwaysClamp applies them to a value typed into the
  // field as well.
  ImGui::DragScalar("##ob_new_group", ImGuiDataType_Double, &s.new_group_size, 0.01f, &lo, &hi, "%.6g",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  if (ImGui::Button((ui::tr_string("Add", lang) + "##ob_add_group").c_str()))
    add_custom_group_size(r.custom_group_sizes, s.new_group_size);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui::tr_string("Custom Group Sizes", lang).c_str());
  ui::gap(8);
}

void obs_colors_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, ui::tr_string("SIDES", lang));
  // An empty override stands for the theme colour, which is why each row also receives the theme's
  // own value.
  ui::settings_override_color_row(c, ui::tr_string("Bid color", lang), r.bid_color_override, c.orderbook_bid);
  ui::settings_override_color_row(c, ui::tr_string("Ask color", lang), r.ask_color_override, c.orderbook_ask);
  ui::settings_override_color_row(c, ui::tr_string("Large-size highlight", lang), r.large_color_override,
                                  c.orderbook_large);
  ui::gap(10);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  bool reset = false;
  {
    // The braces end the font scope right after the button, so the spacing below is laid out in
    // the normal font again. The click is carried out of the block in `reset`.
    ui::FontScope font(10.5f);
    reset = ImGui::Button((ui::tr_string("Reset colors to theme", lang) + "##ob_reset_colors").c_str());
  }
  ImGui::PopStyleColor();
  // Clearing the overrides, instead of copying the theme's colours into them, keeps the panel
  // following the theme when that changes later.
  if (reset) r.bid_color_override = r.ask_color_override = r.large_color_override = std::nullopt;
  ui::gap(8);
}

void obs_heatmap_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, ui::tr_string("SIZE BAR OPACITY", lang));
  // Opacities are fractions from 0 to 1, not percentages: 0.25 is a quarter opaque and 0 makes the
  // bars invisible.
  ui::settings_f32_row(c, ui::tr_string("Normal rows", lang), r.heatmap_normal_alpha, 0, 1, 0.01f);
  ui::settings_f32_row(c, ui::tr_string("Large rows", lang), r.heatmap_large_alpha, 0, 1, 0.01f);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("IMBALANCE BAR", lang));
  ui::settings_f32_row(c, ui::tr_string("Opacity", lang), r.imbalance_bar_alpha, 0, 1, 0.01f);
  ui::gap(8);
}

void obs_trading_tab(OrderBookPanelSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedOrderBookSettings& r = s.stored;
  ui::settings_section_header(c, ui::tr_string("QUICK ORDER", lang));
  // These are the same limits that the order strip clamps its quantity to, 0.000001 to 10000, so a
  // default set here passes through the strip unchanged. Change both together.
  ui::settings_f64_row(c, ui::tr_string("Default qty", lang), r.default_qty, 0.000001, 10000, 0.001);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("Quantity presets", lang));
  obs_hint(
      ui::tr_text("Up to four quick-fill values for the order-book qty input. Leave a slot at 0 to hide it.", lang), c);
  ui::gap(4);
  // Unlike the default quantity, a preset may be 0, which marks an empty slot. With 0.01, 0, 0.1
  // and 0.5 the strip's popup offers three buttons, and if all four are 0 the preset button itself
  // disappears.
  for (std::size_t i = 0; i < r.qty_presets.size(); ++i)
    ui::settings_f64_row(c, fmt::format("#{}", i + 1), r.qty_presets[i], 0, 10000, 0.001);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("CLICK BEHAVIOUR", lang));
  ui::settings_toggle_row(c, ui::tr_string("Click-to-trade rows", lang), r.click_to_trade);
  ui::gap(2);
  obs_hint(ui::tr_text("When enabled: left-click a bid row places a Buy limit at that price; left-click an ask row "
                       "places a Sell limit. Disable to make rows inert (observation-only mode).",
                       lang),
           c);
}

// Tab numbers are positions in `kObsTabs`: 0 is Display, 1 Colors, 2 Heatmap and 3 Trading.
// Display is handled by the default branch, so a number outside the list also shows that tab
// instead of an empty card.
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

// Meant to be called on every frame: while the card is closed it returns before building the title
// or drawing anything.
void orderbook_settings_window(ui::Language lang, OrderBookPanelSettings& settings, const ui::ThemeColors& c) {
  if (!settings.settings_open) return;
  // The order has to match the cases in orderbook_settings_body, or a tab would open the contents
  // of another.
  static constexpr std::array<std::string_view, 4> kObsTabs = {"Display", "Colors", "Heatmap", "Trading"};
  const std::string title = ui::tr_string("Order Book Settings", lang);
  settings_modal({"ob_settings", title, kObsTabs, lang}, settings.settings_open, settings.settings_tab, c,
                 [&] { orderbook_settings_body(settings, c, lang); });
}

}  // namespace korvane::windows
