// The DOM settings card: Display (rows, tick size, custom ticks, own-orders column), Colors
// (the eight ladder colours and the bar opacity) and Trading (the order quantity).
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/dom/dom_panel.h"
#include "korvane-app/windows/settings_modal.h"

namespace korvane::windows {

namespace {

// Edits go straight into st.stored through the reference, so there is no separate apply step and a
// change holds as soon as its row is touched.
void doms_display_tab(DomPanelState& st, const ui::ThemeColors& c, ui::Language lang) {
  PersistedDomState& r = st.stored;
  ui::settings_section_header(c, ui::tr_string("ROWS", lang));
  ui::settings_int_row(c, ui::tr_string("Rows per side", lang), r.rows_per_side, 4, 60);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("PRICE GRID", lang));
  // tick_chosen is raised only when this row reports a change; drawing the tab does not count as
  // choosing a tick.
  if (ui::settings_f64_row(c, ui::tr_string("Tick size", lang), r.tick_size, 0.000001, 1000, 0.01))
    st.tick_chosen = true;
  ui::gap(6);
  ui::settings_section_header(c, ui::tr_string("Custom Tick Sizes", lang));
  // The index to remove is only noted inside the loop. Erasing there would shift the later entries
  // under the running index, so that with three ticks, removing number 0 at once would skip the
  // old number 1 in this frame.
  std::optional<std::size_t> remove;
  for (std::size_t i = 0; i < r.custom_tick_sizes.size(); ++i) {
    // The remove buttons share one label, so the row index on the ID stack is what tells them
    // apart.
    ImGui::PushID(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ui::text_at_size(dom_tick_pill_text(r.custom_tick_sizes[i]), 10.5f, c.text1, ui::FontFamily::Monospace);
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Button, 0);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text3));
    if (ImGui::SmallButton("\xC3\x97##dom_remove_tick")) remove = i;  // ×
    ImGui::PopStyleColor(2);
    // The hover test refers to the last submitted item. Popping style colours submits nothing, so
    // that is still the remove button.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", ui::tr_string("Remove", lang).c_str());
    ImGui::PopID();
  }
  if (remove) r.custom_tick_sizes.erase(r.custom_tick_sizes.begin() + static_cast<std::ptrdiff_t>(*remove));
  ImGui::AlignTextToFramePadding();
  ui::text_at_size(ui::tr_text("New tick", lang), 10.0f, c.text2);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110.0f);
  // DragScalar takes its limits by pointer and reads them as the given data type, so both must be
  // doubles like new_tick_value. AlwaysClamp applies them to typed values as well as to dragging.
  const double lo = 0.000001, hi = 10000;
  ImGui::DragScalar("##dom_new_tick", ImGuiDataType_Double, &st.new_tick_value, 0.001f, &lo, &hi, "%.6g",
                    ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  if (ImGui::Button((ui::tr_string("Add", lang) + "##dom_add_tick").c_str()))
    dom_add_custom_tick(r.custom_tick_sizes, st.new_tick_value);
  ui::gap(8);
  ui::settings_toggle_row(c, ui::tr_string("Own-orders column", lang), r.show_own_column);
  ui::gap(8);
}

// Each colour row edits an optional override and is given its default from dom_default_colors().
// The indexes follow the order of the override fields in PersistedDomState, not the order on
// screen: the last trade band is d[4], though it is drawn after the best bid and ask texts, d[5]
// and d[6].
void doms_colors_tab(DomPanelState& st, const ui::ThemeColors& c, ui::Language lang) {
  PersistedDomState& r = st.stored;
  const auto& d = dom_default_colors();
  ui::settings_section_header(c, ui::tr_string("DEPTH BARS", lang));
  ui::settings_override_color_row(c, ui::tr_string("Bid bar", lang), r.bid_bar_override, d[0]);
  ui::settings_override_color_row(c, ui::tr_string("Ask bar", lang), r.ask_bar_override, d[1]);
  ui::settings_u8_row(c, ui::tr_string("Bar opacity", lang), r.bar_alpha, 30, 220);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("ORDER CELLS", lang));
  ui::settings_override_color_row(c, ui::tr_string("Your buy orders", lang), r.buy_cell_override, d[2]);
  ui::settings_override_color_row(c, ui::tr_string("Your sell orders", lang), r.sell_cell_override, d[3]);
  ui::gap(8);
  ui::settings_section_header(c, ui::tr_string("PRICE COLUMN", lang));
  ui::settings_override_color_row(c, ui::tr_string("Best bid text", lang), r.best_bid_text_override, d[5]);
  ui::settings_override_color_row(c, ui::tr_string("Best ask text", lang), r.best_ask_text_override, d[6]);
  ui::settings_override_color_row(c, ui::tr_string("Last trade band", lang), r.last_trade_override, d[4]);
  ui::settings_override_color_row(c, ui::tr_string("Spread band", lang), r.spread_band_override, d[7]);
  ui::gap(10);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
  ImGui::PushStyleColor(ImGuiCol_Button, 0);
  // The click is kept in a flag so that the font scope and both style colours are undone before
  // any setting changes.
  bool reset = false;
  {
    ui::FontScope font(10.5f);
    reset = ImGui::Button((ui::tr_string("Reset all colors to defaults", lang) + "##dom_reset_colors").c_str());
  }
  ImGui::PopStyleColor(2);
  if (reset) {
    // The overrides are emptied instead of being filled with the default colours, so the saved
    // record holds no colour of its own afterwards.
    r.bid_bar_override = r.ask_bar_override = r.buy_cell_override = r.sell_cell_override = std::nullopt;
    r.last_trade_override = r.best_bid_text_override = r.best_ask_text_override = r.spread_band_override = std::nullopt;
    r.bar_alpha = 110;
  }
  ui::gap(8);
}

void doms_trading_tab(DomPanelState& st, const ui::ThemeColors& c, ui::Language lang) {
  ui::settings_section_header(c, ui::tr_string("QUICK ORDER", lang));
  // This is the persisted quantity itself, so it is saved with the other DOM settings.
  ui::settings_f64_row(c, ui::tr_string("Default qty", lang), st.stored.default_qty, 0.000001, 10000, 0.001);
  ui::gap(8);
}

}  // namespace

// Does nothing while the card is closed. Otherwise it hands the modal a body that draws whichever
// tab is current.
void dom_settings_window(ui::Language lang, DomPanelState& st, const ui::ThemeColors& c) {
  if (!st.settings_open) return;
  // The position of a name here is the case number in the switch below, so a tab that is added or
  // moved must change in both places.
  static constexpr std::array<std::string_view, 3> kTabs = {"Display", "Colors", "Trading"};
  // The title is a named local, so its text lives until settings_modal has returned.
  const std::string title = fmt::format("{} \xE2\x80\x94 {}", ui::tr_text("DOM", lang), ui::tr_text("Settings", lang));
  const SettingsModalSpec spec{"dom_settings", title, kTabs, lang};
  settings_modal(spec, st.settings_open, st.settings_tab, c, [&] {
    // The tab is read when the body runs, not when the lambda is made. An index outside 0 to 2
    // leaves the body empty.
    switch (st.settings_tab) {
      case 0:
        doms_display_tab(st, c, lang);
        break;
      case 1:
        doms_colors_tab(st, c, lang);
        break;
      case 2:
        doms_trading_tab(st, c, lang);
        break;
      default:
        break;
    }
  });
}

}  // namespace korvane::windows
