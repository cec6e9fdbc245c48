// The TPO (market profile) body of the study settings panel.
#include <imgui.h>

#include <array>
#include <cstdlib>
#include <string>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/formats.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/chart_types/tpo.h"
#include "korvane-core/market/order_book.h"

namespace korvane::chart::settings {

namespace {

using chart_types::TpoAlignment;
using chart_types::TpoSettings;
using chart_types::TpoTimezone;

// The position in this list is the preset's number. It must agree with the cases of
// apply_tpo_preset and with the index given to tpo_settings_match_preset, or a button would apply
// or highlight another preset.
constexpr std::array<std::string_view, 4> kTpoPresetLabels = {"Classical (30 m)", "Day Trading (15 m)",
                                                              "Scalping (5 m)", "Volume emphasis"};

// Writes only the fields a preset defines, so colors, the timezone and most display switches stay
// as the user set them. An index of 3 or above takes the default branch.
void apply_tpo_preset(TpoSettings& s, std::size_t preset) {
  switch (preset) {
    case 0:
      s.alignment = TpoAlignment::Daily, s.period_minutes = 30, s.ib_periods = 2, s.row_count = 60;
      break;
    case 1:
      s.alignment = TpoAlignment::Daily, s.period_minutes = 15, s.ib_periods = 2, s.row_count = 80;
      break;
    case 2:
      // Sessions of 360 minutes in 5-minute periods hold 72 periods, and an initial balance of 6
      // periods spans 30 minutes. This is the one preset that sets the custom session length; the
      // others leave it stored for a later return to custom alignment.
      s.alignment = TpoAlignment::CustomMinutes, s.custom_session_minutes = 360, s.period_minutes = 5, s.ib_periods = 6,
      s.row_count = 120;
      break;
    default:
      // The session fields equal those of preset 0; what differs is the split of the widths, 0.45
      // and 0.55, and the volume profile being switched on.
      s.alignment = TpoAlignment::Daily, s.period_minutes = 30, s.ib_periods = 2, s.row_count = 60;
      s.profile_width = 0.45f, s.volume_width = 0.55f, s.show_volume_profile = true;
      // Leaves before the shared assignment below, which would overwrite the two widths just set.
      return;
  }
  s.profile_width = 0.7f, s.volume_width = 0.35f;
}

void tpo_sessions_tab(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  TpoSettings& s = w.tpo_settings;
  study_settings_header(th.text3, "Session alignment");
  // The combo's index is cast to and from TpoAlignment, so this order must follow the enum's
  // values.
  constexpr std::array<std::string_view, 3> kAlignments = {"Daily", "Weekly", "Custom (minutes)"};
  study_choice_row(th, ui::tr(ui::TextKey{1313}, lang), 160.0f, [&] {
    // A negative result means that nothing was picked in this frame, and the setting is left
    // alone.
    const int picked = study_combo("tpo_alignment", static_cast<int>(s.alignment), kAlignments, 160.0f);
    if (picked >= 0) s.alignment = static_cast<TpoAlignment>(picked);
  });
  // Custom alignment shows a session length and hides the timezone rows; the other alignments do
  // the reverse. A hidden value is kept, not reset. The upper limit of 10080 minutes is seven
  // days.
  if (s.alignment == TpoAlignment::CustomMinutes)
    study_int_row(th, "Session length (min)", s.custom_session_minutes, 15, 10080);
  study_int_row(th, "Period length (min)", s.period_minutes, 1, 240);
  if (s.alignment != TpoAlignment::CustomMinutes) {
    // The six offered zones, in this order.
    const std::array<TpoTimezone, 6> zones = {TpoTimezone::local(),  TpoTimezone::utc(),     TpoTimezone::fixed(-300),
                                              TpoTimezone::fixed(0), TpoTimezone::fixed(60), TpoTimezone::fixed(540)};
    // Owns the text that the views below point into, so it has to outlive the combo call.
    std::array<std::string, 6> labels;
    std::array<std::string_view, 6> views;
    // Stays -1 when the stored zone is none of the six, for example a fixed offset of 345 minutes.
    // The combo therefore also gets the label of the stored zone itself.
    int current = -1;
    for (std::size_t i = 0; i < zones.size(); ++i) {
      labels[i] = chart_types::tpo_timezone_label(zones[i]);
      views[i] = labels[i];
      if (current < 0 && zones[i] == s.timezone) current = static_cast<int>(i);
    }
    const std::string selected = chart_types::tpo_timezone_label(s.timezone);
    study_choice_row(th, ui::tr(ui::TextKey{1314}, lang), 160.0f, [&] {
      const int picked = study_combo("tpo_timezone", current, views, 160.0f, selected);
      if (picked >= 0 && !(zones[static_cast<std::size_t>(picked)] == s.timezone))
        s.timezone = zones[static_cast<std::size_t>(picked)];
    });
    if (s.timezone.kind == TpoTimezone::Kind::FixedOffsetMinutes) {
      // The offset is edited as a direction and an unsigned magnitude: -300 shows as West and 300.
      // Zero counts as East.
      const bool east0 = s.timezone.minutes >= 0;
      // Widened before taking the absolute value, because the lowest 32-bit integer has no
      // positive counterpart in 32 bits.
      const std::uint32_t mag0 = static_cast<std::uint32_t>(std::llabs(static_cast<long long>(s.timezone.minutes)));
      bool east = east0;
      std::uint32_t mag = mag0;
      study_choice_row(th, ui::tr(ui::TextKey{1315}, lang), 150.0f, [&] {
        // Both choices only change the local copy; the stored zone is written further down, once
        // the magnitude row has been drawn too.
        if (ImGui::Selectable("East (+)", east, 0, ImVec2(70, 0))) east = true;
        note_study_item("item:East (+)");
        ImGui::SameLine(0, 6.0f);
        if (ImGui::Selectable("West (\u2212)", !east, 0, ImVec2(70, 0))) east = false;
        note_study_item("item:West");
      });
      study_int_row(th, "Offset (min)", mag, 0, 840);
      // Only an edit stores the offset; an offset shown clamped stays as stored.
      if (east != east0 || mag != mag0) {
        // Joins the two parts again: West with 300 stores -300. At a magnitude of 0 both
        // directions store 0, which reads back as East.
        const auto m = static_cast<std::int32_t>(mag);
        s.timezone = TpoTimezone::fixed(east ? m : -m);
      }
    }
  }
  study_checkbox_row(th, "Show session separators", s.show_session_separators);
  study_checkbox_row(th, "Show day-type label", s.show_day_type_label);
  study_color_row(th, "Separator color", s.session_separator_color);
  ui::gap(4.0f);
  study_note(th,
             "Classical Market Profile uses 30-minute periods with one letter each (A..Z then a..z). Shorter periods "
             "produce finer profiles but more letters per row. Timezone controls where the daily / weekly session "
             "boundary falls \u2014 set to Local to match your trading day.");
}

void tpo_profile_tab(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  TpoSettings& s = w.tpo_settings;
  study_settings_header(th.text3, "Binning");
  study_checkbox_row(th, "Fixed tick size", s.fixed_ticks);
  // Decides which of the two binning values can be edited; the other keeps its value while hidden.
  if (s.fixed_ticks) {
    study_float_row(th, "Tick size", s.tick_size, 0.0001f, 1000.0f, 0.1f);
    // The suggested tick depends on the chart's symbol, and is stored only when the button is
    // clicked.
    const float tick = market::default_tick_size(w.view.symbol);
    const std::string button = "Apply " + format_price(tick);
    const std::string_view label = ui::tr(ui::TextKey{1316}, lang);
    // The button's id derives from its text, which changes with the suggested tick; the scope
    // keeps it apart from other items in the tab.
    ImGui::PushID("tpo_tick_autodetect");
    const ImVec2 start = ImGui::GetCursorPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    // The same width ImGui::Button works out for itself, text plus frame padding on both sides, so
    // the button ends flush right. A 60-point text with a padding of 4 gives 68, and with 300
    // points available the button starts at 232.
    const float bw = ImGui::CalcTextSize(button.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
    // Lowers the small label by 4 points, towards the middle of the taller button.
    ImGui::SetCursorPos(ImVec2(start.x, start.y + 4.0f));
    ui::text_at_size(label, 10.5f, th.text3);
    ImGui::SameLine(0, 0);
    ImGui::SetCursorPos(ImVec2(start.x + std::max(avail - bw, 0.0f), start.y));
    if (ImGui::Button(button.c_str())) s.tick_size = tick;
    note_study_item("button:Apply tick");
    ImGui::PopID();
  } else {
    study_int_row(th, "Row count", s.row_count, 20, 400);
  }
  ui::gap(6.0f);
  study_settings_header(th.text3, "Appearance");
  study_float_row(th, "Profile width (fraction)", s.profile_width, 0.1f, 1.0f, 0.01f);
  study_checkbox_row(th, "Show letters", s.show_letters);
  study_checkbox_row(th, "Compressed (one glyph / row)", s.compressed);
  ui::gap(6.0f);
  // This flag lives in the window state, outside TpoSettings, and is shared with the Tails & IB
  // tab, so opening the advanced part in one opens it in the other.
  study_checkbox_row(th, "Advanced", w.tpo_show_advanced);
  if (w.tpo_show_advanced) {
    ui::gap(4.0f);
    study_settings_header(th.text3, "Letter colors (early / mid / late)");
    study_note(th,
               "Letters are tinted across the three colors by when they printed within the session \u2014 helps "
               "read bullish vs. bearish build-up at a glance.");
    study_color_row(th, "Early period", s.letter_down_color);
    study_color_row(th, "Mid period", s.letter_mid_color);
    study_color_row(th, "Late period", s.letter_up_color);
  }
}

// The switches here do not hide their colors or limits, so a line can be styled before it is
// turned on.
void tpo_poc_va_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  TpoSettings& s = w.tpo_settings;
  study_settings_header(th.text3, "Point of Control");
  study_checkbox_row(th, "Show POC", s.show_poc);
  study_color_row(th, "POC color", s.poc_color);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Value Area");
  study_checkbox_row(th, "Show Value Area", s.show_value_area);
  study_float_row(th, "VA percentile", s.va_pct, 0.3f, 0.95f, 0.01f);
  study_color_row(th, "VA fill", s.va_color);
  study_color_row(th, "VA edge (VAH / VAL)", s.va_edge_color);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Session-wide lines");
  study_checkbox_row(th, "VAH line (full width)", s.show_vah_line);
  study_checkbox_row(th, "VAL line (full width)", s.show_val_line);
  study_checkbox_row(th, "Profile High / Low (PH / PL)", s.show_range_lines);
  study_color_row(th, "PH / PL color", s.range_line_color);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Single prints");
  study_checkbox_row(th, "Highlight single prints", s.show_single_prints);
  study_color_row(th, "Single-print tint", s.single_print_color);
}

void tpo_tails_ib_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  TpoSettings& s = w.tpo_settings;
  study_settings_header(th.text3, "Tails");
  study_checkbox_row(th, "Show buying / selling tails", s.show_tails);
  study_int_row(th, "Min tail length (rows)", s.min_tail_length, 1, 20);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Initial Balance");
  study_checkbox_row(th, "Show IB", s.show_initial_balance);
  // Counted in periods, not minutes, so the span follows the period length: 2 periods cover 60
  // minutes at 30 and only 30 minutes at 15.
  study_int_row(th, "IB periods", s.ib_periods, 1, 20);
  ui::gap(4.0f);
  study_note(th,
             "IB = range of the first N periods. With 30-min periods, IB periods = 2 covers the first hour "
             "(classical CME definition).");
  ui::gap(6.0f);
  study_checkbox_row(th, "Advanced", w.tpo_show_advanced);
  if (w.tpo_show_advanced) {
    study_settings_header(th.text3, "Colors");
    study_color_row(th, "Buying tail", s.tail_buy_color);
    study_color_row(th, "Selling tail", s.tail_sell_color);
    study_color_row(th, "IB color", s.ib_color);
  }
}

void tpo_volume_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  TpoSettings& s = w.tpo_settings;
  study_settings_header(th.text3, "Volume profile overlay");
  study_checkbox_row(th, "Show volume profile", s.show_volume_profile);
  // Independent of the profile width: nothing here holds the two fractions to a sum of 1, and
  // presets 0 to 2 themselves add up to 1.05.
  study_float_row(th, "Volume width (fraction)", s.volume_width, 0.05f, 0.8f, 0.01f);
  study_color_row(th, "Volume color", s.volume_color);
}

}  // namespace

void tpo_settings_body(ChartWindowState& w, const ui::ThemeColors& th) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  // Does not gate the rest of the body, so the study can be configured while it is switched off.
  study_checkbox_row(th, "Enable TPO / Market Profile", w.tpo_enabled);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Preset");
  std::optional<std::size_t> matched;
  // The match is worked out from the settings in every frame and stops at the first hit. No chosen
  // preset is stored, so an edit that departs from a preset also ends its highlight, and matched
  // stays empty when none fits.
  for (std::uint8_t i = 0; i < kTpoPresetLabels.size() && !matched; ++i)
    if (chart_types::tpo_settings_match_preset(i, w.tpo_settings)) matched = i;
  if (auto clicked = study_preset_row(th, kTpoPresetLabels, matched)) {
    apply_tpo_preset(w.tpo_settings, *clicked);
    // Drops the profiles held for the view, since the preset has just replaced the session, row
    // and width values.
    w.view.studies.tpo_profiles.reset();
  }
  ui::gap(10.0f);
  constexpr std::array<std::string_view, 5> kTabs = {"Sessions", "Profile", "POC / VA", "Tails & IB", "Volume"};
  // The tab's position in kTabs is the value kept in the window state, so the order of the labels
  // and the case numbers below must change together.
  study_tab_bar(th, w.tpo_settings_sub_tab, kTabs);
  ui::gap(10.0f);
  switch (w.tpo_settings_sub_tab) {
    case 0:
      tpo_sessions_tab(w, th, lang);
      break;
    case 1:
      tpo_profile_tab(w, th, lang);
      break;
    case 2:
      tpo_poc_va_tab(w, th);
      break;
    case 3:
      tpo_tails_ib_tab(w, th);
      break;
    case 4:
      tpo_volume_tab(w, th);
      break;
    default:
      break;  // no valid tab: no content
  }
}

}  // namespace korvane::chart::settings
