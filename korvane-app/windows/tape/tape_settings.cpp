// The "Time & Sales Settings" card: Display (rows and columns), Tiers (size multipliers and
// row tints) and Colors (side and whale colours).
#include <array>
#include <optional>
#include <string>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/settings_modal.h"
#include "korvane-app/windows/tape/tape_panel.h"

namespace korvane::windows {

namespace {

std::string tapes_tr(std::string_view english, ui::Language lang) { return std::string(ui::tr_text(english, lang)); }

void tapes_gap(float points) { ImGui::Dummy(ImVec2(0, points)); }

void tapes_color_row(const ui::ThemeColors& c, std::string_view label, std::optional<state::Rgba8>& override_color,
                     kit::Color theme_color) {
  kit::Color held = theme_color;
  if (override_color)
    held = kit::premultiply(
        kit::rgba((*override_color)[0], (*override_color)[1], (*override_color)[2], (*override_color)[3]));
  if (ui::settings_color_row(c, label, held)) {
    const kit::Color s = kit::unmultiply(held);
    override_color = state::Rgba8{s.r, s.g, s.b, s.a};
  }
}

// A text button: the text on no fill, bg3 behind it while hovered.
bool tapes_text_button(std::string_view text, const ui::ThemeColors& c) {
  const ImVec2 ts = ui::measure_text(text, 10.5f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 size(ts.x + 12, 22);
  const bool clicked = ImGui::InvisibleButton("tape_reset_colors", size);
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (hovered) dl->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), ui::im(c.bg3), 4.0f);
  ui::paint_text(dl, ImVec2(p.x + 6, p.y + (22 - ts.y) / 2), text, 10.5f, hovered ? c.text0 : c.text2);
  return clicked;
}

void tape_settings_body(TapeSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedTapeSettings& r = s.stored;
  switch (s.settings_tab) {
    case 0:
      ui::settings_section_header(c, tapes_tr("ROWS", lang));
      ui::settings_int_row(c, tapes_tr("Max visible rows", lang), r.max_rows, 50, 2000);
      tapes_gap(8);
      ui::settings_section_header(c, tapes_tr("COLUMNS", lang));
      ui::settings_toggle_row(c, tapes_tr("Badge column", lang), r.show_badge_col);
      ui::settings_toggle_row(c, tapes_tr("Time column", lang), r.show_time_col);
      ui::settings_toggle_row(c, tapes_tr("USD value column", lang), r.show_usd_value);
      break;
    case 1:
      ui::settings_section_header(c, tapes_tr("SIZE MULTIPLIERS", lang));
      ui::settings_f32_row(c, tapes_tr("Whale ≥ N × large", lang), r.whale_multiplier, 1, 50, 0.1f);
      ui::settings_f32_row(c, tapes_tr("Small < N × large", lang), r.small_multiplier, 0, 1, 0.01f);
      tapes_gap(8);
      ui::settings_section_header(c, tapes_tr("ROW HIGHLIGHT OPACITY", lang));
      ui::settings_u8_row(c, tapes_tr("Whale rows (0-255)", lang), r.whale_row_alpha, 0, 255);
      ui::settings_u8_row(c, tapes_tr("Large rows (0-255)", lang), r.large_row_alpha, 0, 255);
      break;
    case 2:
      ui::settings_section_header(c, tapes_tr("TRADE SIDES", lang));
      tapes_color_row(c, tapes_tr("Buy color", lang), r.buy_color_override, c.tape_buy);
      tapes_color_row(c, tapes_tr("Sell color", lang), r.sell_color_override, c.tape_sell);
      tapes_gap(8);
      ui::settings_section_header(c, tapes_tr("TIER", lang));
      tapes_color_row(c, tapes_tr("Whale highlight", lang), r.whale_color_override, c.tape_whale);
      tapes_gap(10);
      if (tapes_text_button(ui::tr_text("Reset colors to theme", lang), c))
        r.buy_color_override = r.sell_color_override = r.whale_color_override = std::nullopt;
      break;
    default:
      return;
  }
  tapes_gap(8);
}

}  // namespace

void tape_settings_window(ui::Language lang, TapeSettings& settings, const ui::ThemeColors& c) {
  if (!settings.settings_open) return;
  static constexpr std::array<std::string_view, 3> kTabs = {"Display", "Tiers", "Colors"};
  const SettingsModalSpec spec{"tape_settings", ui::tr_text("Time & Sales Settings", lang), kTabs, lang};
  settings_modal(spec, settings.settings_open, settings.settings_tab, c,
                 [&] { tape_settings_body(settings, c, lang); });
}

}  // namespace korvane::windows
