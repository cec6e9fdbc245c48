// The "Time & Sales Settings" card: Display (rows and columns), Tiers (size multipliers and
// row tints) and Colors (side and whale colours).
#include <array>
#include <optional>
#include <string>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/settings_modal.h"
#include "korvane-app/windows/tape/tape_panel.h"

namespace korvane::windows {

namespace {

// A text button: the text on no fill, bg3 behind it while hovered.
bool tapes_text_button(std::string_view text, const ui::ThemeColors& c) {
  // The button is the text's width plus 6 on each side and 22 high; the text is centred by halving
  // what its own height leaves free.
  const ImVec2 ts = ui::measure_text(text, 10.5f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 size(ts.x + 12, 22);
  // The item ID is this fixed string and not the text, so it stays the same in every language, and
  // two of these buttons in one ID scope would clash.
  const bool clicked = ImGui::InvisibleButton("tape_reset_colors", size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), ui::im(c.bg3), 4.0f);
  ui::paint_text(dl, ImVec2(p.x + 6, p.y + (22 - ts.y) / 2), text, 10.5f, hovered ? c.text0 : c.text2);
  return clicked;
}

// Draws one tab's rows, each bound by reference to a field of s.stored, so an edit lands in the
// settings directly with no apply step. The case numbers are positions in kTabs, so both must
// change together.
void tape_settings_body(TapeSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedTapeSettings& r = s.stored;
  switch (s.settings_tab) {
    case 0:
      ui::settings_section_header(c, ui::tr_string("ROWS", lang));
      ui::settings_int_row(c, ui::tr_string("Max visible rows", lang), r.max_rows, 50, 2000);
      ui::gap(8);
      ui::settings_section_header(c, ui::tr_string("COLUMNS", lang));
      ui::settings_toggle_row(c, ui::tr_string("Badge column", lang), r.show_badge_col);
      ui::settings_toggle_row(c, ui::tr_string("Time column", lang), r.show_time_col);
      ui::settings_toggle_row(c, ui::tr_string("USD value column", lang), r.show_usd_value);
      break;
    case 1:
      ui::settings_section_header(c, ui::tr_string("SIZE MULTIPLIERS", lang));
      // The ranges keep the tiers in order around the large size: a whale multiplier of at least 1
      // can't fall below it, and a small multiplier of at most 1 can't rise above it. With a large
      // size of 1000, multipliers of 5 and 0.1 give 5000 and 100.
      ui::settings_f32_row(c, ui::tr_string("Whale ≥ N × large", lang), r.whale_multiplier, 1, 50, 0.1f);
      ui::settings_f32_row(c, ui::tr_string("Small < N × large", lang), r.small_multiplier, 0, 1, 0.01f);
      ui::gap(8);
      ui::settings_section_header(c, ui::tr_string("ROW HIGHLIGHT OPACITY", lang));
      ui::settings_u8_row(c, ui::tr_string("Whale rows (0-255)", lang), r.whale_row_alpha, 0, 255);
      ui::settings_u8_row(c, ui::tr_string("Large rows (0-255)", lang), r.large_row_alpha, 0, 255);
      break;
    case 2:
      ui::settings_section_header(c, ui::tr_string("TRADE SIDES", lang));
      // The override is optional and the theme's own colour is passed beside it, so an empty
      // override stands for the theme colour.
      ui::settings_override_color_row(c, ui::tr_string("Buy color", lang), r.buy_color_override, c.tape_buy);
      ui::settings_override_color_row(c, ui::tr_string("Sell color", lang), r.sell_color_override, c.tape_sell);
      ui::gap(8);
      ui::settings_section_header(c, ui::tr_string("TIER", lang));
      ui::settings_override_color_row(c, ui::tr_string("Whale highlight", lang), r.whale_color_override, c.tape_whale);
      ui::gap(10);
      // Emptying the three overrides, instead of copying the theme's colours into them, lets the
      // tape follow later theme changes.
      if (tapes_text_button(ui::tr_text("Reset colors to theme", lang), c))
        r.buy_color_override = r.sell_color_override = r.whale_color_override = std::nullopt;
      break;
    default:
      // An unknown tab index draws nothing, not even the closing gap.
      return;
  }
  ui::gap(8);
}

}  // namespace

void tape_settings_window(ui::Language lang, TapeSettings& settings, const ui::ThemeColors& c) {
  if (!settings.settings_open) return;
  static constexpr std::array<std::string_view, 3> kTabs = {"Display", "Tiers", "Colors"};
  const SettingsModalSpec spec{"tape_settings", ui::tr_text("Time & Sales Settings", lang), kTabs, lang};
  // The modal works on settings_open and settings_tab themselves, and the body reads the tab from
  // the same object.
  settings_modal(spec, settings.settings_open, settings.settings_tab, c,
                 [&] { tape_settings_body(settings, c, lang); });
}

}  // namespace korvane::windows
