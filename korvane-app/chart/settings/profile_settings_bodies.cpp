// The VPVR and footprint bodies of the study settings panel.
#include <imgui.h>

#include <array>
#include <cmath>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"

namespace korvane::chart::settings {

namespace {

using chart_types::CandleLayout;
using chart_types::FootprintSettings;
using chart_types::ProfileMode;
using chart_types::ScaleGrading;
using chart_types::VpvrOrigin;
using chart_types::VpvrSettings;

// The entry order has to follow the numeric values of ProfileMode, because the combo casts the
// picked index straight to the enumeration. The VPVR mode row and the footprint render mode row
// share this list.
constexpr std::array<std::string_view, 3> kProfileModeNames = {"Standard", "Delta", "Volume"};

// A preset carries no tick size. It implies row-count binning, so matching demands that
// fixed_ticks is off and applying turns it off. Colors, origin, POC thickness and the value area
// share stay as the user set them.
struct VpvrPreset {
  std::string_view label;
  ProfileMode mode;
  std::uint32_t rows;
  float width;
  bool poc, value_area;
};
constexpr std::array<VpvrPreset, 4> kVpvrPresets = {{
    {"Tight (120 rows)", ProfileMode::Standard, 120, 0.15f, true, true},
    {"Classical (60)", ProfileMode::Standard, 60, 0.2f, true, true},
    {"Coarse (30 rows)", ProfileMode::Volume, 30, 0.25f, true, false},
    {"Delta focus", ProfileMode::Delta, 80, 0.2f, false, false},
}};

bool vpvr_matches(const VpvrPreset& p, const VpvrSettings& s) {
  return s.mode == p.mode && s.row_count == p.rows && s.show_poc == p.poc && s.show_value_area == p.value_area &&
         !s.fixed_ticks && std::abs(s.profile_width - p.width) <= 0.005f;
}

// A combo row over an enumeration whose values are 0..names.size()-1.
template <class E, std::size_t N>
void profile_enum_combo_row(const ui::ThemeColors& th, std::string_view label, std::string_view id, E& value,
                            const std::array<std::string_view, N>& names) {
  study_choice_row(th, label, 150.0f, [&] {
    const int picked = study_combo(id, static_cast<int>(value), names, 150.0f);
    // A negative result means nothing was picked this frame, so the stored value stays. Other
    // results are indices into names, which makes the cast valid as long as the list follows the
    // enumerator values.
    if (picked >= 0) value = static_cast<E>(picked);
  });
}

void vpvr_general_tab(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  VpvrSettings& s = w.vpvr_settings;
  study_settings_header(th.text3, "Appearance");
  profile_enum_combo_row(th, ui::tr(ui::TextKey{1305}, lang), "vpvr_mode", s.mode, kProfileModeNames);
  constexpr std::array<std::string_view, 2> kOrigins = {"Right", "Left"};
  profile_enum_combo_row(th, ui::tr(ui::TextKey{1306}, lang), "vpvr_origin", s.origin, kOrigins);
  study_float_row(th, "Profile width (fraction)", s.profile_width, 0.05f, 0.6f, 0.01f);
  ui::gap(8.0f);
  study_checkbox_row(th, "Advanced", w.vpvr_show_advanced);
  // The flag is read after its checkbox row has handled input, so the color rows appear or vanish
  // in the frame of the click. Hiding them leaves the stored colors untouched.
  if (w.vpvr_show_advanced) {
    ui::gap(4.0f);
    study_settings_header(th.text3, "Colors");
    study_color_row(th, "Buy color", s.buy_color);
    study_color_row(th, "Sell color", s.sell_color);
    study_color_row(th, "Neutral (volume mode)", s.neutral_color);
  }
}

void vpvr_binning_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  VpvrSettings& s = w.vpvr_settings;
  study_settings_header(th.text3, "Binning mode");
  study_checkbox_row(th, "Fixed tick size", s.fixed_ticks);
  // Just one of the two number rows is drawn. Since a number row clamps the value it is given, the
  // setting of the inactive mode keeps its stored value until its own row is shown.
  if (s.fixed_ticks)
    study_float_row(th, "Tick size", s.tick_size, 0.0001f, 100000.0f, 0.1f);
  else
    study_int_row(th, "Row count", s.row_count, 20, 2000);
  ui::gap(6.0f);
  study_note(th,
             "Fixed: every level is a multiple of the tick size. Row-count: visible price range is split into equal "
             "rows.");
}

void vpvr_poc_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  VpvrSettings& s = w.vpvr_settings;
  study_settings_header(th.text3, "Point of Control");
  study_checkbox_row(th, "Show POC line", s.show_poc);
  study_color_row(th, "POC color", s.poc_color);
  study_float_row(th, "POC thickness", s.poc_thickness, 0.5f, 5.0f, 0.1f);
}

void vpvr_value_area_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  VpvrSettings& s = w.vpvr_settings;
  study_settings_header(th.text3, "Value Area");
  study_checkbox_row(th, "Show value area", s.show_value_area);
  study_color_row(th, "Value area shading", s.va_color);
  // Stored as a fraction in spite of the percent sign in the label: 0.70 stands for 70 percent.
  // The 0.01 step gives the field two decimals.
  study_float_row(th, "Value area %", s.va_pct, 0.3f, 0.95f, 0.01f);
  ui::gap(4.0f);
  study_note(th, "Classic Steidlmayer value area is 0.70 (70% of total volume around the POC).");
}

chart_types::StudyColor study_color_of(ui::Color c) { return {c.r, c.g, c.b, c.a}; }

// Painted by hand: a rounded rectangle that lights up under the pointer.
bool reset_footprint_colors_button(const ui::ThemeColors& th) {
  constexpr std::string_view kText = "Reset all footprint colors to theme";
  const ImVec2 t = ui::measure_text(kText, 11.0f);
  // The invisible button supplies the click, the hover state and the rectangle that the painting
  // below relies on, so it has to come first.
  const bool clicked = ImGui::InvisibleButton("reset_fp_colors", ImVec2(t.x + 16.0f, 22.0f));
  note_study_item("button:" + std::string(kText));
  const bool hot = ImGui::IsItemHovered();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(a, b, ui::im(hot ? th.bg3 : th.bg2), 4.0f);
  dl->AddRect(a, b, ui::im(hot ? th.border2 : th.border1), 4.0f, 0, 1.0f);
  ui::paint_text(dl, ImVec2((a.x + b.x - t.x) * 0.5f, (a.y + b.y - t.y) * 0.5f), kText, 11.0f,
                 hot ? th.text0 : th.text1);
  return clicked;
}

void footprint_tabs(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  FootprintSettings& s = w.footprint_settings;
  // Case numbers follow the order of the tab labels in footprint_settings_body, so inserting a tab
  // there means renumbering here.
  switch (w.fp_settings_sub_tab) {
    // The braces keep the constexpr array local to this case. Without them the later labels would
    // jump past its initialisation, which C++ rejects.
    case 0: {
      study_settings_header(th.text3, "Rendering");
      profile_enum_combo_row(th, ui::tr(ui::TextKey{1302}, lang), "fp_render_mode", s.render_mode, kProfileModeNames);
      constexpr std::array<std::string_view, 2> kGrading = {"Individual Candle", "Visible Range"};
      profile_enum_combo_row(th, ui::tr(ui::TextKey{1303}, lang), "fp_scale_grading", s.scale_grading, kGrading);
      study_float_row(th, "Threshold Filter", s.threshold_filter, 0.0f, 1000000.0f, 1.0f);
      study_checkbox_row(th, "Skip grade-filtered rows", s.skip_grade_filtered);
      study_checkbox_row(th, "Hide Text", s.hide_text);
      break;
    }
    case 1:
      study_settings_header(th.text3, "Cluster colors");
      study_color_row(th, "Buy color", s.buy_color);
      study_color_row(th, "Sell color", s.sell_color);
      ui::gap(4.0f);
      study_checkbox_row(th, "Enable Gradient", s.enable_gradient);
      study_checkbox_row(th, "Show Summary Overlay", s.show_summary_overlay);
      ui::gap(6.0f);
      // The reset reaches beyond this tab: the POC, imbalance and candle colors edited on other
      // tabs are overwritten too. Theme colors are copied once, at the click, so a later theme
      // change does not carry over by itself. The two swatches above are already drawn and show
      // the new colors in the next frame.
      if (reset_footprint_colors_button(th)) {
        s.buy_color = study_color_of(th.footprint_buy);
        s.sell_color = study_color_of(th.footprint_sell);
        s.poc_color = study_color_of(th.footprint_poc);
        s.imbalance_buy_color = study_color_of(th.footprint_imbalance_buy);
        s.imbalance_sell_color = study_color_of(th.footprint_imbalance_sell);
        s.candle_bull_color = study_color_of(th.candle_bull);
        s.candle_bear_color = study_color_of(th.candle_bear);
      }
      break;
    case 2:
      study_settings_header(th.text3, "Point of Control");
      study_checkbox_row(th, "Enable POC", s.poc_enabled);
      study_color_row(th, "POC color", s.poc_color);
      study_checkbox_row(th, "Show outline", s.poc_show_outline);
      study_float_row(th, "POC Thickness", s.poc_thickness, 0.5f, 5.0f, 0.1f);
      break;
    case 3:
      study_settings_header(th.text3, "Imbalance detection");
      study_checkbox_row(th, "Enable Imbalances", s.imbalance_enabled);
      study_color_row(th, "Buy imbalance color", s.imbalance_buy_color);
      study_color_row(th, "Sell imbalance color", s.imbalance_sell_color);
      study_checkbox_row(th, "Skip zero values", s.imbalance_skip_zeros);
      study_checkbox_row(th, "Show outline", s.imbalance_show_outline);
      study_checkbox_row(th, "Color text on highlight", s.imbalance_color_text);
      study_float_row(th, "Imbalance ratio (x)", s.imbalance_ratio, 1.0f, 50.0f, 0.1f);
      study_float_row(th, "Threshold filter", s.imbalance_threshold_filter, 0.0f, 1000000.0f, 1.0f);
      study_int_row(th, "Stacked imbalances", s.stacked_imbalances, 1, 20);
      break;
    case 4: {
      study_settings_header(th.text3, "Candle overlay");
      study_checkbox_row(th, "Show Candles", s.show_candles);
      study_color_row(th, "Bull color", s.candle_bull_color);
      study_color_row(th, "Bear color", s.candle_bear_color);
      constexpr std::array<std::string_view, 3> kLayouts = {"Bar", "Outline", "Hidden"};
      profile_enum_combo_row(th, ui::tr(ui::TextKey{1304}, lang), "fp_candle_layout", s.candle_layout, kLayouts);
      break;
    }
    // An index beyond the last tab draws an empty body. The tab bar stays usable, and a click
    // there stores a valid index again.
    default:
      break;
  }
}

}  // namespace

void vpvr_settings_body(ChartWindowState& w, const ui::ThemeColors& th) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  study_checkbox_row(th, "Enable VPVR overlay", w.vpvr_enabled);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Preset");
  std::array<std::string_view, kVpvrPresets.size()> labels;
  std::optional<std::size_t> matched;
  for (std::size_t i = 0; i < kVpvrPresets.size(); ++i) {
    labels[i] = kVpvrPresets[i].label;
    // Matching runs before the preset buttons and tabs handle input, so an edit made there moves
    // the highlight in the next frame. If nothing matches, no button is drawn selected.
    if (!matched && vpvr_matches(kVpvrPresets[i], w.vpvr_settings)) matched = i;
  }
  if (auto clicked = study_preset_row(th, labels, matched)) {
    const VpvrPreset& p = kVpvrPresets[*clicked];
    VpvrSettings& s = w.vpvr_settings;
    // These assignments set the six fields that vpvr_matches tests, so the clicked preset is
    // recognised as selected in the next frame. A field added to the presets has to be added in
    // both places.
    s.mode = p.mode, s.row_count = p.rows, s.profile_width = p.width, s.show_poc = p.poc;
    s.show_value_area = p.value_area, s.fixed_ticks = false;
    // Drops the profile held by the view, so the one from before the click is not kept under the
    // new settings.
    w.view.studies.vpvr_profile.reset();
  }
  ui::gap(8.0f);
  constexpr std::array<std::string_view, 4> kTabs = {"General", "Binning", "POC", "Value Area"};
  study_tab_bar(th, w.vpvr_settings_sub_tab, kTabs);
  ui::gap(10.0f);
  // The tab bar may have just changed the index. Reading it after that call shows the new tab's
  // body in the frame of the click.
  switch (w.vpvr_settings_sub_tab) {
    case 0:
      vpvr_general_tab(w, th, lang);
      break;
    case 1:
      vpvr_binning_tab(w, th);
      break;
    case 2:
      vpvr_poc_tab(w, th);
      break;
    case 3:
      vpvr_value_area_tab(w, th);
      break;
    default:
      break;
  }
}

void footprint_settings_body(ChartWindowState& w, const ui::ThemeColors& th) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  constexpr std::array<std::string_view, 5> kTabs = {"General", "Colors", "POC", "Imbalance", "Candles"};
  study_tab_bar(th, w.fp_settings_sub_tab, kTabs);
  ui::gap(10.0f);
  footprint_tabs(w, th, lang);
}

}  // namespace korvane::chart::settings
