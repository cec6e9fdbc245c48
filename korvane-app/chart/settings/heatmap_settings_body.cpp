// The heatmap body of the study settings panel, with the historical backfill import.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "korvane-app/chart/chart_window_state.h"
#include "korvane-app/chart/settings/study_rows.h"
#include "korvane-app/chart/settings/study_settings_panel.h"
#include "korvane-app/ui/language.h"
#include "korvane-app/ui/style.h"
#include "korvane-app/ui/widgets/common_widgets.h"
#include "korvane-app/ui/widgets/paint.h"
#include "korvane-core/kit/utf8.h"

namespace korvane::chart::settings {

namespace {

using chart_types::HeatmapAlignment;
using chart_types::HeatmapSettings;

// The new-chart default of history slots (28,800: two hours at the default 250 ms cadence) is the
// row's maximum, so a new chart's value lies inside the range it is edited in.
constexpr std::uint32_t kHistorySlotsMax = 28800;

// The combos return a negative number when nothing was picked in this frame, so a setting is
// written only on an actual choice.
void heatmap_general_tab(HeatmapSettings& s, const ui::ThemeColors& th, ui::Language lang) {
  study_settings_header(th.text3, "Appearance");
  // The names are listed by enum value, so a list position can be cast straight back to a
  // colormap. The array's size has to cover each colormap that should be offered.
  std::array<std::string_view, 9> maps;
  for (std::size_t i = 0; i < maps.size(); ++i)
    maps[i] = market::heatmap_colormap_name(static_cast<market::HeatmapColormap>(i));
  study_choice_row(th, ui::tr(ui::TextKey{1307}, lang), 150.0f, [&] {
    const int picked = study_combo("hm_colormap", static_cast<int>(s.colormap), maps, 150.0f);
    if (picked >= 0) s.colormap = static_cast<market::HeatmapColormap>(picked);
  });
  // The order must follow the numeric values of HeatmapAlignment, because the picked position is
  // cast to that enum.
  constexpr std::array<std::string_view, 2> kAlignments = {"Candle-aligned", "Fixed pixels"};
  study_choice_row(th, ui::tr(ui::TextKey{1308}, lang), 150.0f, [&] {
    const int picked = study_combo("hm_alignment", static_cast<int>(s.alignment), kAlignments, 150.0f);
    if (picked >= 0) s.alignment = static_cast<HeatmapAlignment>(picked);
  });
  ui::gap(6.0f);
  study_settings_header(th.text3, "Intensity");
  study_float_row(th, "Gamma", s.intensity_gamma, 0.1f, 4.0f, 0.05f);
  study_float_row(th, "Threshold", s.intensity_threshold, 0.0f, 0.5f, 0.005f);
  study_float_row(th, "Max percentile", s.max_percentile, 0.5f, 1.0f, 0.005f);
  ui::gap(6.0f);
  study_settings_header(th.text3, "Grid");
  study_int_row(th, "Price rows", s.price_rows, 40, 600);
}

void heatmap_sampling_tab(HeatmapSettings& s, const ui::ThemeColors& th) {
  study_settings_header(th.text3, "Book sampling");
  study_int_row(th, "Depth levels (per side)", s.depth_levels, 100, 5000);
  study_int_row(th, "Sample interval (ms)", s.sample_interval_ms, 250, 5000);
  // The time covered is slots times sample interval: 600 slots at 250 ms hold 150 seconds, while
  // 28,800 slots at 5,000 ms reach 40 hours.
  study_int_row(th, "History slots", s.history_slots, 600, kHistorySlotsMax);
  ui::gap(4.0f);
  study_note(th, "Note: depth_levels and history_slots take effect on restart or on symbol change.");
}

// Takes the whole chart state, not just the heatmap settings, because turning on auto-fit also
// sets a flag on the view.
void heatmap_overlay_tab(ChartWindowState& w, const ui::ThemeColors& th) {
  HeatmapSettings& s = w.heatmap_settings;
  study_settings_header(th.text3, "Chart overlay");
  study_checkbox_row(th, "Show mid-price line", s.show_mid_line);
  study_checkbox_row(th, "Show last-trade line", s.show_last_price_line);
  study_checkbox_row(th, "Show candle overlay", s.show_candle_overlay);
  // The opacity row appears only with the overlay switched on; the stored opacity is kept while it
  // is hidden.
  if (s.show_candle_overlay) {
    // The row edits a 32-bit number but the setting is a byte, so it works on a wider copy. The
    // limit of 255 comes before the narrowing, where 300 would otherwise wrap to 44.
    std::uint32_t alpha = s.candle_alpha;
    study_int_row(th, "Candle opacity", alpha, 40, 255);
    if (alpha != s.candle_alpha) s.candle_alpha = static_cast<std::uint8_t>(std::min<std::uint32_t>(alpha, 255));
  }
  ui::gap(8.0f);
  study_settings_header(th.text3, "Rendering");
  const bool was_fitting = s.auto_fit_to_buffer;
  study_checkbox_row(th, "Auto-fit view to buffer", s.auto_fit_to_buffer);
  // Asks for a fit only when the option goes from off to on, so leaving it on does not request a
  // new fit each frame.
  if (!was_fitting && s.auto_fit_to_buffer) w.view.heatmap_fit_pending = true;
  study_checkbox_row(th, "Log-scale intensity", s.use_log_scale);
  study_float_row(th, "Min column (px)", s.min_column_px, 1.0f, 16.0f, 0.5f);
  ui::gap(8.0f);
  study_settings_header(th.text3, "Bid / ask split");
  study_checkbox_row(th, "Tint bids vs asks", s.split_bid_ask);
  if (s.split_bid_ask) {
    study_color_row(th, "Bid tint", s.bid_tint);
    study_color_row(th, "Ask tint", s.ask_tint);
  }
}

// ImGui needs null-terminated strings, so the id and the hint are copied first. The "##" prefix
// hides the label but still makes it the field's id, and the std::string overload lets the text
// grow as it is typed.
void heatmap_text_field(std::string_view id, std::string& text, std::string_view hint, float width,
                        ImGuiInputTextFlags flags = 0) {
  ImGui::SetNextItemWidth(width);
  const std::string sid = "##" + std::string(id);
  const std::string shint(hint);
  ImGui::InputTextWithHint(sid.c_str(), shint.c_str(), &text, flags);
  ui::state_outline();
}

// Collects the import's inputs directly in the chart's data state and ends in a request flag; the
// import itself does not run here.
void heatmap_backfill_tab(ChartWindowState& w, const ui::ThemeColors& th, ui::Language lang) {
  ChartDataState& d = w.data;
  std::string vendor = kBackfillVendorDomain;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  vendor[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(vendor[0])));
  // Formatted whole: appending to a temporary string trips g++ 12's -Warray-bounds.
  study_settings_header(th.text3, fmt::format("{} backfill", vendor));
  study_note(th,
             fmt::format("One-shot import of historical book snapshots for this symbol. Requires a {} API key "
                         "(datasets are paid \u2014 the 1st of each month is free). The import will seed both the "
                         "live heatmap and the on-disk log so it survives restart.",
                         kBackfillVendorDomain),
             10.5f);
  ui::gap(6.0f);
  study_choice_row(th, ui::tr(ui::TextKey{1309}, lang), 220.0f, [&] {
    heatmap_text_field("backfill_key", d.tardis_api_key, fmt::format("{} API key", kBackfillVendorDomain), 220.0f,
                       ImGuiInputTextFlags_Password);
    // Refers to the item just drawn, so the tooltip check must directly follow the key field.
    if (ImGui::IsItemHovered()) {
      const std::string_view tip = ui::tr(ui::TextKey{714}, lang);
      // The length is passed explicitly because the view need not be null-terminated, and "%.*s"
      // keeps a percent sign in the text from being read as a format.
      ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    }
  });
  study_choice_row(th, ui::tr(ui::TextKey{1310}, lang), 140.0f, [&] {
    heatmap_text_field("backfill_exchange", d.tardis_exchange, "binance, binance-futures, \u2026", 140.0f);
  });
  study_choice_row(th, ui::tr(ui::TextKey{1311}, lang), 120.0f,
                   [&] { heatmap_text_field("backfill_date", d.tardis_date, "2025-11-14", 120.0f); });
  constexpr std::array<std::string_view, 2> kDatasets = {"book_snapshot_5 (\u00B15 levels)",
                                                         "book_snapshot_25 (\u00B125 levels)"};
  study_choice_row(th, ui::tr(ui::TextKey{1312}, lang), 200.0f, [&] {
    // A stored value other than 1 shows the first dataset: 1 gives 1, while 0 or 9 gives 0. The
    // index therefore always fits kDatasets.
    const int current = d.tardis_depth == 1 ? 1 : 0;
    const int picked = study_combo("backfill_dataset", current, kDatasets, 200.0f, kDatasets[current]);
    if (picked >= 0) d.tardis_depth = static_cast<std::uint8_t>(picked);
  });
  ui::gap(8.0f);
  // The key and the date must hold more than blanks, and a running import blocks another. The
  // exchange field is not part of the condition. The result is fixed for the frame, so
  // BeginDisabled and EndDisabled always pair up.
  const bool enabled = !d.backfill_running && !kit::trim(d.tardis_api_key).empty() && !kit::trim(d.tardis_date).empty();
  // The same fill for the normal, hovered and pressed button, so only the enabled state changes
  // its look.
  ImGui::PushStyleColor(ImGuiCol_Button, ui::im(enabled ? th.bg3 : th.bg2));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::im(enabled ? th.bg3 : th.bg2));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::im(enabled ? th.bg3 : th.bg2));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::im(th.border1));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::im(th.text0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = false;
  {
    ui::FontScope font(11.5f);
    // ImGui takes the id from the part after "###", so the button stays the same item when its
    // label changes to the running text.
    clicked = ImGui::Button(d.backfill_running ? "Importing\u2026###backfill_import" : "Import###backfill_import");
  }
  note_study_item("button:Import");
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(5);
  // Sets the flag and a first status together. As the status is drawn below, the queued message
  // already shows in the frame of the click.
  if (clicked && enabled) {
    d.backfill_requested = true;
    d.backfill_status = "Backfill: queued\u2026";
  }
  // The message has no timeout here; it stays visible for as long as a status is set.
  if (d.backfill_status) {
    ui::gap(6.0f);
    ui::FontScope font(10.5f);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::im(th.text2));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(d.backfill_status->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
}

}  // namespace

// Draws the introduction and the tab bar, then the body of the selected tab. General and Sampling
// receive only the heatmap settings, while Overlay and Backfill need the whole chart state for the
// view flag and the import fields.
void heatmap_settings_body(ChartWindowState& w, const ui::ThemeColors& th) {
  const ui::Language lang = ui::current_language(ImGui::GetCurrentContext());
  study_note(th,
             "Available when the chart type is set to Heatmap. Samples the live order book at a fixed cadence and "
             "colors resting liquidity over time.",
             10.5f);
  ui::gap(8.0f);
  constexpr std::array<std::string_view, 4> kTabs = {"General", "Sampling", "Overlay", "Backfill"};
  study_tab_bar(th, w.heatmap_settings_sub_tab, kTabs);
  ui::gap(10.0f);
  // The cases follow the order of kTabs. An index outside 0 to 3 draws nothing below the tab bar.
  switch (w.heatmap_settings_sub_tab) {
    case 0:
      heatmap_general_tab(w.heatmap_settings, th, lang);
      break;
    case 1:
      heatmap_sampling_tab(w.heatmap_settings, th);
      break;
    case 2:
      heatmap_overlay_tab(w, th);
      break;
    case 3:
      heatmap_backfill_tab(w, th, lang);
      break;
    default:
      break;
  }
}

}  // namespace korvane::chart::settings
