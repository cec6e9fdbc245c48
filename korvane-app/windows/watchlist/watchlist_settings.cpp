// The "Watchlist Settings" dialog: a modal card over the whole window with the Display, Colors
// and Strip tabs; every row edits the panel's live settings at once.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include <imgui.h>

#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/order_panel_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-app/ui/widgets/settings_widgets.h"
#include "korvane-app/windows/settings_modal.h"
#include "korvane-app/windows/watchlist/watchlist_panel.h"
#include "korvane-core/kit/saturating_cast.h"

namespace korvane::windows {

namespace {

// Draws the rows of the chosen tab. The rows work on references into s.stored, so there is no
// draft copy and nothing to undo on closing.
void wls_body(WatchlistSettings& s, const ui::ThemeColors& c, ui::Language lang) {
  PersistedWatchlistSettings& r = s.stored;
  switch (s.dialog_tab) {
    case WatchlistTab::Colors: {
      ui::settings_section_header(c, ui::tr_string("DIRECTION", lang));
      ui::settings_override_color_row(c, std::string(ui::tr(ui::TextKey{655}, lang)), r.up_color_override,
                                      c.watchlist_up);
      ui::settings_override_color_row(c, std::string(ui::tr(ui::TextKey{656}, lang)), r.down_color_override,
                                      c.watchlist_down);
      ui::gap(10);
      ImGui::PushStyleColor(ImGuiCol_Text, ui::im(c.text2));
      bool reset = false;
      {
        ui::FontScope font(10.5f);
        reset = ImGui::Button((ui::tr_string("Reset colors to theme", lang) + "##wl_reset_colors").c_str());
      }
      ImGui::PopStyleColor();
      // An empty override stands for the theme colour, which is why clearing both optionals is the
      // whole reset.
      if (reset) r.up_color_override = r.down_color_override = std::nullopt;
      ui::gap(8);
      break;
    }
    case WatchlistTab::Strip: {
      ui::settings_section_header(c, ui::tr_string("TINT STRIP", lang));
      ui::settings_f32_row(c, ui::tr_string("Max at (%)", lang), r.strip_max_pct, 0.5f, 20.0f, 0.1f);
      // The field edits a float copy because the stored alpha is a byte; it is converted back only
      // when the row reports a change.
      float alpha = r.strip_max_alpha;
      if (ui::settings_f32_row(c, ui::tr_string("Max alpha (0-255)", lang), alpha, 0.0f, 255.0f, 1.0f))
        r.strip_max_alpha = watchlist_alpha_from_field(alpha);
      break;
    }
    default: {
      ui::settings_section_header(c, ui::tr_string("ROW", lang));
      // Whole pixels: a row is never a fraction of a pixel high.
      std::uint64_t row_px = kit::saturating_cast<std::uint64_t>(std::round(r.row_height));
      // Written back only on a change: a stored height of 36.5 shows as 37 but stays 36.5 until
      // the user edits it.
      if (ui::settings_int_row(c, ui::tr_string("Row height", lang), row_px, 22, 72))
        r.row_height = static_cast<float>(row_px);
      ui::settings_toggle_row(c, ui::tr_string("Show exchange label", lang), r.show_exchange_label);
      ui::gap(8);
      ui::settings_section_header(c, ui::tr_string("INTERACTION", lang));
      ui::settings_toggle_row(c, ui::tr_string("Hover tooltip", lang), r.show_hover_tooltip);
      ui::gap(8);
      ui::settings_section_header(c, ui::tr_string("COLUMNS", lang));
      ui::settings_toggle_row(c, ui::tr_string("Change-% tint strip", lang), r.show_change_strip);
      ui::gap(8);
      break;
    }
  }
}

}  // namespace

// Turns the field's float into a byte by clamping and then dropping the fraction: 300 gives 255,
// -4 gives 0 and 127.9 gives 127.
std::uint8_t watchlist_alpha_from_field(float value) {
  // Tested first because std::clamp passes NaN through, and converting NaN to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void draw_watchlist_settings(WatchlistSettings& settings, const ui::ThemeColors& c, ui::Language lang) {
  if (!settings.dialog_open) return;
  static constexpr std::array<std::string_view, 3> kWlsTabs = {"Display", "Colors", "Strip"};
  std::uint8_t tab = static_cast<std::uint8_t>(settings.dialog_tab);
  // The enum's values double as indexes into kWlsTabs, so their order must match; the cap of 2 is
  // the last of the three captions.
  const auto follow_tab = [&] { settings.dialog_tab = static_cast<WatchlistTab>(std::min<std::uint8_t>(tab, 2)); };
  settings_modal({"wl_settings", "Watchlist Settings", kWlsTabs, lang}, settings.dialog_open, tab, c, [&] {
    // The modal works on the local tab index, so it is copied back before the body picks its rows.
    follow_tab();
    wls_body(settings, c, lang);
  });
  // Copied once more for a tab change made after the body ran, or when the body was not called.
  follow_tab();
}

}  // namespace korvane::windows
